#pragma once
// Moves a version's progress from its value at the start of an unpacking to its ceiling, one
// step per entry handled. An archive with no entries leaves the progress where it was.
#include <cstdint>

class CMajElement;

class UnpackProgress {
 public:
  // A null element reports nothing.
  UnpackProgress(CMajElement* element, int64_t entryCount);

  // After each entry: start + (ceiling - start) * done / count, in integers, so that the last
  // entry lands exactly on the ceiling whatever the count.
  void entryDone();

 private:
  CMajElement* m_element;
  int64_t m_start = 0;
  int64_t m_ceiling = 0;
  int64_t m_count;
  int64_t m_done = 0;
};

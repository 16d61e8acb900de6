#pragma once
// The saves the component makes in its working directory, as events the host program can wait
// on (inotify): a run ends with a save of its state file, so that the wait on its progress ends
// when the run does instead of at the next look of the redrawing interval. A directory that
// cannot be watched gives no events, and the wait is the interval alone.
#include <chrono>
#include <string>

class DirectoryWatch {
 public:
  explicit DirectoryWatch(const std::string& directory);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Waits at most limit for a file of the directory to be written, moved in or removed; true when
  // one was (the events that came meanwhile are consumed with it).
  bool wait(std::chrono::milliseconds limit);

 private:
  int m_descriptor;
};

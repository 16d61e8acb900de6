#pragma once
// The progress of a download run: a bar redrawn in place on a terminal, plain lines (one per
// change) otherwise.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Progress {
  uint32_t inTransfer = 0, total = 0, number = 0, stepsTotal = 0, stepsDone = 0;
};

class ProgressDisplay {
 public:
  // names: the versions of the run in order; version k of the status is names[k - 1].
  ProgressDisplay(std::FILE* out, std::vector<std::string> names);
  void show(const Progress& progress);
  // A line of its own, above the bar.
  void note(const std::string& line);
  // Ends the bar's line.
  void finish();

 private:
  std::string describe(const Progress& progress) const;
  std::string bar(const Progress& progress) const;
  size_t columns() const;

  std::FILE* m_out;
  bool m_terminal;
  std::vector<std::string> m_names;
  std::string m_lastLine;
  bool m_barShown = false;
};

#pragma once
// The progress of a download run: a bar redrawn in place on a terminal, fitted to its width,
// plain lines (one per change) otherwise or when the terminal is too narrow for even the figures.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ProgressLine.h"

// What getStatusOndravel reports, and the bytes of the part in transfer as the working directory
// shows them (hostkit/TransferProgress.h), for the version of that name.
struct Progress {
  uint32_t inTransfer = 0, total = 0, number = 0, stepsTotal = 0, stepsDone = 0;
  std::string transferVersion;
  std::optional<ByteFigures> bytes;
};

struct RunVersion {
  std::string name;
  // True for a download from a server: the component's progress is then the number of the part in
  // transfer (from 1), which has only started; otherwise (a local copy, a stored package unpacked
  // again) it is the amount done, 0 to 100.
  bool countsParts = true;
};

class ProgressDisplay {
 public:
  // versions: those of the run in order; version k of the status is versions[k - 1].
  ProgressDisplay(std::FILE* out, std::vector<RunVersion> versions);
  void show(const Progress& progress);
  // A line of its own, above the bar, which stays below it.
  void note(const std::string& line);
  // Ends the bar's line.
  void finish();

  // The width of the terminal out shows on: its own size, else COLUMNS, else 80.
  static size_t columnsOf(std::FILE* out);

 private:
  ProgressFigures figuresOf(const Progress& progress) const;
  void printPlain(const std::string& line);
  void drawBar();

  std::FILE* m_out;
  bool m_terminal;
  std::vector<RunVersion> m_versions;
  std::string m_lastLine;  // the last plain line
  std::string m_bar;       // the bar last drawn
  bool m_barShown = false;
};

#pragma once
// The text of the progress display: what a run has done, in words for plain lines, and fitted to
// a terminal's width for the bar, where the version's name gives way first and the figures never.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The bytes of the transfer in progress (hostkit/TransferProgress.h).
struct ByteFigures {
  uint64_t done = 0;
  uint64_t expected = 0;  // 0 while unknown
  std::optional<double> rate, secondsLeft;
};

struct ProgressFigures {
  uint32_t number = 0;      // the version being processed, from 1; 0 while the run prepares
  uint32_t total = 0;       // versions of the run
  std::string name;         // of the version being processed
  uint32_t stepsTotal = 0;  // 0 until the version's steps are known
  uint32_t stepsDone = 0;
  std::optional<ByteFigures> bytes;  // while a part of the version is in transfer
};

// "version 2 of 3 (1.2): 1 of 4 steps done", "version 1 of 3 (1.1): starting", "preparing the run".
std::string progressText(const ProgressFigures& figures);

// "12.0 KiB of 34.0 KiB, 8.0 KiB/s, 3 s left": what is known of the bytes.
std::string bytesText(const ByteFigures& bytes);

// The bar line for a terminal of the given width, at most columns - 1 characters (the last column
// stays free, so that no terminal wraps it): the text, a bar and the percentage. With bytes known,
// the text ends with them and the bar and percentage go by bytes; the name goes first, then the
// bytes, where the bar goes by steps again. Then the name is shortened, then the bar, the name and
// the words go, in that order. Empty when even "2/3 1/4 25%" does not fit.
std::string fittedBarLine(const ProgressFigures& figures, size_t columns);

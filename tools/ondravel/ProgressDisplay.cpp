#include "ProgressDisplay.h"

#include <fmt/core.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kDefaultColumns = 80;

size_t columnsFromEnvironment() {
  const char* text = std::getenv("COLUMNS");
  if (!text) return 0;
  char* end = nullptr;
  const unsigned long columns = std::strtoul(text, &end, 10);
  // Unset, empty, not wholly numeric or above 10000 all give 0, which columnsOf takes as unknown.
  return *text && *end == '\0' && columns <= 10000 ? columns : 0;
}

// Steps done: the part in transfer has only started, so a download counts the parts before it
// until the version reaches its ceiling.
uint32_t stepsDone(const RunVersion* version, const Progress& progress) {
  // With part 3 of 5 in transfer, 2 steps are done; at 5 of 5 the count stays 5. Amounts that are
  // no part numbers pass unchanged.
  if (!version || !version->countsParts || progress.stepsDone >= progress.stepsTotal) return progress.stepsDone;
  return progress.stepsDone > 0 ? progress.stepsDone - 1 : 0;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out, std::vector<RunVersion> versions)
    : m_out(out), m_terminal(isatty(fileno(out)) == 1), m_versions(std::move(versions)) {}

size_t ProgressDisplay::columnsOf(std::FILE* out) {
  struct winsize size {};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const size_t columns = columnsFromEnvironment();
  return columns > 0 ? columns : kDefaultColumns;
}

ProgressFigures ProgressDisplay::figuresOf(const Progress& progress) const {
  const RunVersion* version =
      progress.number > 0 && progress.number <= m_versions.size() ? &m_versions[progress.number - 1] : nullptr;
  ProgressFigures figures;
  figures.number = progress.number;
  // The run's length is known from the start; the status reports it once the target is found.
  figures.total = std::max<uint32_t>(progress.total, static_cast<uint32_t>(m_versions.size()));
  figures.name = version ? version->name : "?";
  figures.stepsTotal = progress.stepsTotal;
  figures.stepsDone = std::min(stepsDone(version, progress), progress.stepsTotal);
  // A reading of the working directory may come from the version before or after the status's.
  if (version && version->countsParts && progress.transferVersion == version->name) figures.bytes = progress.bytes;
  return figures;
}

void ProgressDisplay::printPlain(const std::string& line) {
  // Polling often reports the same state again, which must not repeat the line.
  if (line == m_lastLine) return;
  fmt::print(m_out, "{}\n", line);
  m_lastLine = line;
}

void ProgressDisplay::show(const Progress& progress) {
  const ProgressFigures figures = figuresOf(progress);
  // The width is read at each call, so the bar follows a resized window.
  const std::string bar = m_terminal ? fittedBarLine(figures, columnsOf(m_out)) : "";
  if (!bar.empty()) {
    m_bar = bar;
    drawBar();
  } else {
    // Ends a bar drawn earlier, so the plain text starts on its own line.
    finish();
    printPlain(progressText(figures));
  }
  std::fflush(m_out);
}

void ProgressDisplay::drawBar() {
  // The carriage return goes back to the line's start, and the escape sequence clears what a
  // longer former bar left behind.
  fmt::print(m_out, "\r{}\033[K", m_bar);
  m_barShown = true;
}

void ProgressDisplay::note(const std::string& line) {
  if (!m_barShown) {
    fmt::print(m_out, "{}\n", line);
  } else {
    fmt::print(m_out, "\r\033[K{}\n", line);
    drawBar();
  }
  std::fflush(m_out);
}

void ProgressDisplay::finish() {
  // Only a bar still shown needs its line ended, so repeated calls add no blank lines.
  if (m_barShown) fmt::print(m_out, "\n");
  m_barShown = false;
  std::fflush(m_out);
}

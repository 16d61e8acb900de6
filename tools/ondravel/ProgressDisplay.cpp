#include "ProgressDisplay.h"

#include <fmt/core.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr size_t kDefaultColumns = 80;
constexpr size_t kShortestBar = 10;
}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out, std::vector<std::string> names)
    : m_out(out), m_terminal(isatty(fileno(out)) == 1), m_names(std::move(names)) {}

size_t ProgressDisplay::columns() const {
  struct winsize size {};
  if (ioctl(fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

std::string ProgressDisplay::describe(const Progress& progress) const {
  if (progress.number == 0) return "preparing the run";
  const std::string name = progress.number <= m_names.size() ? m_names[progress.number - 1] : "?";
  // The run's length is known from the start; the status reports it once the target is found.
  const size_t total = std::max<size_t>(progress.total, m_names.size());
  if (progress.stepsTotal == 0) return fmt::format("version {} of {} ({}): starting", progress.number, total, name);
  return fmt::format("version {} of {} ({}): step {} of {}", progress.number, total, name, progress.stepsDone,
                     progress.stepsTotal);
}

std::string ProgressDisplay::bar(const Progress& progress) const {
  const uint32_t percent =
      progress.stepsTotal ? std::min<uint32_t>(100, progress.stepsDone * 100 / progress.stepsTotal) : 0;
  const std::string text = describe(progress);
  const std::string tail = fmt::format(" {:3}%", percent);
  const size_t room = columns() - 1;
  size_t width = room > text.size() + tail.size() + 3 ? room - text.size() - tail.size() - 3 : kShortestBar;
  width = std::max(kShortestBar, std::min<size_t>(width, 40));
  const size_t filled = width * percent / 100;
  std::string line = text + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + tail;
  if (line.size() > room) line.resize(room);
  return line;
}

void ProgressDisplay::show(const Progress& progress) {
  if (m_terminal) {
    fmt::print(m_out, "\r{}\033[K", bar(progress));
    m_barShown = true;
  } else {
    const std::string line = describe(progress);
    if (line == m_lastLine) return;
    fmt::print(m_out, "{}\n", line);
    m_lastLine = line;
  }
  std::fflush(m_out);
}

void ProgressDisplay::note(const std::string& line) {
  if (m_barShown) fmt::print(m_out, "\r\033[K");
  fmt::print(m_out, "{}\n", line);
  m_barShown = false;
  std::fflush(m_out);
}

void ProgressDisplay::finish() {
  if (m_barShown) fmt::print(m_out, "\n");
  m_barShown = false;
  std::fflush(m_out);
}

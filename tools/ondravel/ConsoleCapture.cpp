/*
 * Swaps file descriptor 1 for a temporary file and keeps a duplicate of the real output, on which
 * display() writes. take() reads what was added to the file since the last call, appends it to the
 * pending text and cuts that at the entry labels. Destruction puts the descriptor back.
 */
#include "ConsoleCapture.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "HostError.h"

namespace {

// The engine starts every item's trace with one of these labels.
constexpr std::array<const char*, 3> kEntryLabels = {"Extracting  ", "Testing     ", "Skipping    "};

// The offset of the next entry label at or after from, npos when there is none.
size_t nextEntry(const std::string& text, size_t from) {
  size_t next = std::string::npos;
  for (const char* label : kEntryLabels) next = std::min(next, text.find(label, from));
  return next;
}

}  // namespace

ConsoleCapture::ConsoleCapture() {
  // Text still buffered belongs to the real output; flushed after the switch, it would land in the
  // temporary file.
  std::fflush(stdout);
  m_sink = std::tmpfile();
  m_savedOutput = dup(STDOUT_FILENO);
  // The display stream owns a second duplicate, so closing it leaves m_savedOutput usable, and the
  // reverse.
  const int displayDescriptor = m_savedOutput >= 0 ? dup(m_savedOutput) : -1;
  m_display = displayDescriptor >= 0 ? fdopen(displayDescriptor, "w") : nullptr;
  if (!m_display && displayDescriptor >= 0) close(displayDescriptor);
  if (!m_sink || !m_display || dup2(fileno(m_sink), STDOUT_FILENO) < 0) {
    release();
    throw HostError("cannot set standard output aside during the run");
  }
}

ConsoleCapture::~ConsoleCapture() { release(); }

void ConsoleCapture::release() {
  // Must come before the descriptor is put back, or captured text still in the buffer would appear
  // on the real output.
  std::fflush(stdout);
  if (m_savedOutput >= 0) {
    dup2(m_savedOutput, STDOUT_FILENO);
    close(m_savedOutput);
    m_savedOutput = -1;
  }
  if (m_display) std::fclose(m_display);
  if (m_sink) std::fclose(m_sink);
  m_display = m_sink = nullptr;
}

std::string ConsoleCapture::readNew() {
  std::fflush(stdout);
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    // pread leaves the file offset alone. Descriptor 1 shares that offset, so a read that moved it
    // would make later output overwrite earlier text.
    const ssize_t got = pread(fileno(m_sink), buffer.data(), buffer.size(), m_readUpTo);
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<size_t>(got));
    m_readUpTo += got;
  }
  return text;
}

std::vector<std::string> ConsoleCapture::take(bool final) {
  m_pending += readNew();
  std::vector<std::string> entries;
  // The search starts at 1 to pass over the label that opens the current entry: "Extracting
  // aTesting     b" yields "Extracting  a" and keeps "Testing     b" pending.
  size_t start = 0;
  // An entry is complete once the next one has begun.
  for (size_t next = nextEntry(m_pending, 1); next != std::string::npos; next = nextEntry(m_pending, next + 1)) {
    entries.push_back(m_pending.substr(start, next - start));
    start = next;
  }
  m_pending.erase(0, start);
  if (final && !m_pending.empty()) {
    entries.push_back(m_pending);
    m_pending.clear();
  }
  return entries;
}

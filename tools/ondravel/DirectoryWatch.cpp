#include "DirectoryWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace {
// A state file is saved by a rename into place; a flag file is written; a part's file is removed.
constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE;

int watching(const std::string& directory) {
  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return -1;
  if (inotify_add_watch(descriptor, directory.c_str(), kChanges) >= 0) return descriptor;
  close(descriptor);
  return -1;
}
}  // namespace

DirectoryWatch::DirectoryWatch(const std::string& directory) : m_descriptor(watching(directory)) {}

DirectoryWatch::~DirectoryWatch() {
  if (m_descriptor >= 0) close(m_descriptor);
}

bool DirectoryWatch::wait(std::chrono::milliseconds limit) {
  if (m_descriptor < 0) {
    poll(nullptr, 0, static_cast<int>(limit.count()));
    return false;
  }
  pollfd ready{m_descriptor, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return false;
  // Every event waiting is read: one wake for a burst of saves.
  std::array<char, 4096> events{};
  while (read(m_descriptor, events.data(), events.size()) > 0) {
  }
  return true;
}

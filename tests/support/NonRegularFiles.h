#pragma once
// Files that are not regular files, in place of one the component reads: a FIFO, a link to a
// device, a directory.
#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

enum class NonRegularFile { Fifo, LinkToDevice, Directory };
const char* nameOf(NonRegularFile kind);

// Creates the non-regular file at path (the device is /dev/null: a reader that took it for a file
// would read it as empty, never endlessly).
void makeNonRegularFile(NonRegularFile kind, const std::string& path);

// Keeps a FIFO from blocking its opener for good: while it lives, every reader that opened the
// FIFO and waits for a writer is let through at once (it then reads an empty file), and so is
// every writer that waits for a reader (its writes then fail), so that a test of code that should
// never open it fails instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string path);
  ~FifoWatchdog();
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

 private:
  std::string m_path;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace testsupport

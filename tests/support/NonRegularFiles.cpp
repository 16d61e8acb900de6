/*
 * Creates a FIFO, a device link or a directory at a given path, and runs a background thread that
 * keeps openers of a FIFO from waiting forever by briefly opening both of its ends in turn.
 */
#include "support/NonRegularFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {

const char* nameOf(NonRegularFile kind) {
  switch (kind) {
    case NonRegularFile::Fifo: return "FIFO";
    case NonRegularFile::LinkToDevice: return "link to a device";
    case NonRegularFile::Directory: return "directory";
  }
  return "?";
}

void makeNonRegularFile(NonRegularFile kind, const std::string& path) {
  // Stays -1 for a value outside the enumeration, which then throws like a failed call. The three
  // calls also fail when the path already exists.
  int made = -1;
  switch (kind) {
    case NonRegularFile::Fifo: made = ::mkfifo(path.c_str(), 0600); break;
    case NonRegularFile::LinkToDevice: made = ::symlink("/dev/null", path.c_str()); break;
    case NonRegularFile::Directory: made = ::mkdir(path.c_str(), 0700); break;
  }
  if (made != 0) throw std::runtime_error("cannot make the " + std::string(nameOf(kind)) + " " + path);
}

// The thread uses m_path and m_stop at once, so m_thread has to stay the last member declared.
FifoWatchdog::FifoWatchdog(std::string path)
    : m_path(std::move(path)), m_thread([this] {
        while (!m_stop) {
          // Succeeds only while a reader has the FIFO open: the writer's close gives it the end.
          const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (writer >= 0) ::close(writer);
          // A reader's open lets a waiting writer's open through.
          const int reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          if (reader >= 0) ::close(reader);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }) {}

FifoWatchdog::~FifoWatchdog() {
  // Set before the join, which would otherwise never return; the thread sees it after its current
  // pass, about 20 ms at most.
  m_stop = true;
  m_thread.join();
}

}  // namespace testsupport

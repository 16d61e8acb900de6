#pragma once
// A regular file read at offsets the caller gives (pread): the descriptor has no position of its
// own to move, so a reader never seeks, and two readers never disturb each other's place.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PositionalFile {
 public:
  // Opens a regular file for reading (RegularFile.h); valid() is false, with the last error set,
  // when it cannot.
  explicit PositionalFile(const std::string& path);
  ~PositionalFile();
  PositionalFile(const PositionalFile&) = delete;
  PositionalFile& operator=(const PositionalFile&) = delete;

  bool valid() const { return m_fd >= 0; }
  // The size the file had when it was opened.
  uint64_t size() const { return m_size; }
  // Up to size bytes from offset on, fewer only at the file's end (resuming after a signal); -1
  // with the last error set when a read fails.
  int64_t readAt(uint64_t offset, char* data, size_t size) const;

 private:
  int m_fd = -1;
  uint64_t m_size = 0;
};

}  // namespace platform

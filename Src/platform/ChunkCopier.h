#pragma once
// Moves a file's bytes to another from both descriptors' offsets on, chunk by chunk: in the
// kernel (copy_file_range, no copy through user space) while the kernel does it, else through a
// buffer. Any refusal of the kernel copy (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP on older kernels and
// other file systems, a device or a full disk too) turns to the buffer for the rest: a real
// failure then shows as a failed read or a failed write, with its errno.
#include <cstdint>
#include <vector>

namespace platform {

class ChunkCopier {
 public:
  enum class Step { Moved, End, ReadFailed, WriteFailed };
  // One chunk from in to out.
  Step next(int in, int out);
  // The bytes moved so far.
  uint64_t transferred() const { return m_transferred; }

 private:
  Step record(int64_t moved);

  bool m_inKernel = true;
  std::vector<char> m_chunk;
  uint64_t m_transferred = 0;
};

}  // namespace platform

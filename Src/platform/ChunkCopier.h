#pragma once
// Moves a file's bytes to another from both descriptors' offsets on, chunk by chunk: in the
// kernel (copy_file_range, no copy through user space; on a file system with shared blocks the
// kernel shares them instead) while the kernel does it, else through a buffer. Any refusal of the
// kernel copy (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP on older kernels and other file systems, a device
// or a full disk too) turns to the buffer for the rest: a real failure then shows as a failed read
// or a failed write, with its errno.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The kernel's ways of copying; a test replaces them to see the copy go on without them.
struct KernelCopy {
  // Makes the empty file out share every block of in (a reflink): 0, or -1 with errno set.
  int (*clone)(int in, int out);
  // Up to size bytes from in to out at their offsets: the count moved, 0 at the source's end, or
  // -1 with errno set.
  int64_t (*copyRange)(int in, int out, size_t size);
};
// The system's calls: the FICLONE ioctl and copy_file_range.
const KernelCopy& systemKernelCopy();

class ChunkCopier {
 public:
  enum class Step { Moved, End, ReadFailed, WriteFailed };
  explicit ChunkCopier(const KernelCopy& kernel = systemKernelCopy()) : m_kernel(kernel) {}
  // One chunk from in to out, kChunkSize bytes at most.
  Step next(int in, int out);
  // The bytes moved so far.
  uint64_t transferred() const { return m_transferred; }

  static constexpr size_t kChunkSize = size_t{256} * 1024;

 private:
  Step record(int64_t moved);

  const KernelCopy& m_kernel;
  bool m_inKernel = true;
  std::vector<char> m_chunk;
  uint64_t m_transferred = 0;
};

}  // namespace platform

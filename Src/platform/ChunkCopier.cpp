/*
 * Tries the kernel copy first and, once that fails with anything but a signal, reads and writes
 * through a buffer for the rest of the object's life. Both ways advance the descriptors' own
 * offsets, so the buffer resumes exactly where the kernel stopped.
 */
#include "platform/ChunkCopier.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileIo.h"

namespace platform {

namespace {

ssize_t readSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int cloneFile(int in, int out) { return ::ioctl(out, FICLONE, in); }

int64_t copyRange(int in, int out, size_t size) { return ::copy_file_range(in, nullptr, out, nullptr, size, 0); }

}  // namespace

const KernelCopy& systemKernelCopy() {
  static const KernelCopy calls{&cloneFile, &copyRange};
  return calls;
}

ChunkCopier::Step ChunkCopier::next(int in, int out) {
  while (m_inKernel) {
    const int64_t moved = m_kernel.copyRange(in, out, kChunkSize);
    if (moved > 0) return record(moved);
    if (moved == 0) return Step::End;
    // EINTR repeats the kernel call; another errno leaves the flag false for good.
    m_inKernel = errno == EINTR;
  }
  // Allocated on the first fallback, so a copy done wholly in the kernel needs no buffer.
  if (m_chunk.empty()) m_chunk.resize(kChunkSize);
  const ssize_t got = readSome(in, m_chunk.data(), m_chunk.size());
  if (got < 0) return Step::ReadFailed;
  if (got == 0) return Step::End;
  if (!writeAll(out, m_chunk.data(), static_cast<size_t>(got))) return Step::WriteFailed;
  return record(got);
}

ChunkCopier::Step ChunkCopier::record(int64_t moved) {
  m_transferred += static_cast<uint64_t>(moved);
  return Step::Moved;
}

}  // namespace platform

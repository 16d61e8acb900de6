#include "platform/ChunkCopier.h"

#include <unistd.h>

#include <cerrno>

#include "platform/FileIo.h"

namespace platform {

namespace {

constexpr size_t kCopyChunkSize = size_t{256} * 1024;

ssize_t readSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

ChunkCopier::Step ChunkCopier::next(int in, int out) {
  while (m_inKernel) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunkSize, 0);
    if (moved > 0) return record(moved);
    if (moved == 0) return Step::End;
    m_inKernel = errno == EINTR;
  }
  if (m_chunk.empty()) m_chunk.resize(kCopyChunkSize);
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

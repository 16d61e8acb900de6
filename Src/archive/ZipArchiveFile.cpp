/*
 * Gives minizip its file access through a table of callbacks over a WindowedFile, one per archive
 * handle. Seek and tell touch only the stored position; the file is read when a read finds that
 * position outside the window. A read then copies from the window and refills it until the request
 * is met, the file ends or a read fails. Closing the archive makes minizip call closeFile, which
 * frees the WindowedFile.
 */
#include "archive/ZipArchiveFile.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/PositionalFile.h"

namespace ziparchive {

namespace {

// The smallest read made away from the window's end: a header and the name after it.
constexpr size_t kScatteredRead = 4096;

class WindowedFile {
 public:
  explicit WindowedFile(const char* path) : m_file(path) {}
  bool valid() const { return m_file.valid(); }
  bool failed() const { return m_failed; }
  uint64_t position() const { return m_position; }

  // Returns fewer bytes than asked at the end of the file or on a failure; failed() tells the two
  // apart. From a fresh handle, 300000 bytes take two refills: 262144 bytes from the first window,
  // 37856 from the second.
  size_t read(char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      const size_t copied = fromWindow(out + done, size - done);
      if (copied == 0 && !refill(size - done)) break;
      done += copied;
    }
    return done;
  }

  // Moves the place of the next read only: nothing is read or asked of the system.
  void seek(uint64_t offset, int origin) {
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? m_position
                          : origin == ZLIB_FILEFUNC_SEEK_END ? m_file.size()
                                                             : 0;
    m_position = base + offset;
  }

 private:
  uint64_t windowEnd() const { return m_windowStart + m_windowLength; }

  size_t fromWindow(char* out, size_t size) {
    // An empty window ends where it starts, so no position lies inside it and the caller refills.
    if (m_position < m_windowStart || m_position >= windowEnd()) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, windowEnd() - m_position));
    std::memcpy(out, m_window.data() + (m_position - m_windowStart), count);
    m_position += count;
    return count;
  }

  // A read that goes on from the window's end fills a whole window; any other reads what it wants.
  bool refill(size_t wanted) {
    // The length test makes the very first read, at position 0 with no window yet, count as
    // scattered.
    const bool streaming = m_windowLength > 0 && m_position == windowEnd();
    // A scattered read of 30 bytes fetches 4096, one of 10000 fetches 10000, and none goes beyond
    // kReadWindow.
    const size_t length = std::min(kReadWindow, streaming ? kReadWindow : std::max(wanted, kScatteredRead));
    // The buffer only grows, so a handle that makes no streaming or large read keeps a small one.
    if (m_window.size() < length) m_window.resize(length);
    m_windowStart = m_position;
    const int64_t got = m_file.readAt(m_position, m_window.data(), length);
    m_failed = got < 0;
    // A failed or empty read leaves the window empty, so bytes of the previous place are never
    // served for the new one.
    m_windowLength = got > 0 ? static_cast<size_t>(got) : 0;
    return m_windowLength > 0;
  }

  platform::PositionalFile m_file;
  std::vector<char> m_window;
  uint64_t m_windowStart = 0;
  size_t m_windowLength = 0;
  uint64_t m_position = 0;
  bool m_failed = false;
};

WindowedFile* fileOf(voidpf stream) { return static_cast<WindowedFile*>(stream); }

voidpf ZCALLBACK openFile(voidpf, const void* path, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  // minizip is C code that expects null for a failure, so running out of memory must not throw
  // through it.
  auto* file = new (std::nothrow) WindowedFile(static_cast<const char*>(path));
  if (file && !file->valid()) {
    delete file;
    return nullptr;
  }
  return file;
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* data, uLong size) {
  return static_cast<uLong>(fileOf(stream)->read(static_cast<char*>(data), size));
}

// The archive is only read.
uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) { return fileOf(stream)->position(); }

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  fileOf(stream)->seek(offset, origin);
  // Moving the position cannot fail; a place outside the file shows at the next read.
  return 0;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) {
  delete fileOf(stream);
  return 0;
}

int ZCALLBACK fileError(voidpf, voidpf stream) { return fileOf(stream)->failed() ? 1 : 0; }

}  // namespace

void Closer::operator()(void* archive) const { unzClose(archive); }

Archive open(const std::string& path) {
  // The order follows the fields of zlib_filefunc64_def. The last one is the opaque pointer, which
  // the callbacks ignore.
  zlib_filefunc64_def functions{openFile, readFile, writeFile, tellFile, seekFile, closeFile, fileError, nullptr};
  return Archive(unzOpen2_64(path.c_str(), &functions));
}

}  // namespace ziparchive

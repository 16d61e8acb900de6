/*
 * Emulates a Windows-style file search on top of POSIX directory calls. A pattern without wildcard
 * is answered by one lstat and leaves no search open; any other opens the directory and keeps a
 * Stream, from which next goes on reading. Failures are told through the last error, so a caller
 * must read it before another call replaces it.
 */
#include "platform/DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/Paths.h"

namespace platform {

namespace {

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

uint32_t attributesOf(const struct stat& st, const std::string& name) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttributeDirectory;
  } else {
    attributes |= kAttributeArchive;
    // Only the owner's write bit counts: a file of mode 0444 reads 0x21, a writable ".conf" 0x22.
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  }
  if (!name.empty() && name[0] == '.' && !isDotEntry(name)) attributes |= kAttributeHidden;
  return attributes;
}

void describe(const struct stat& st, const std::string& name, FindData& data) {
  data.name = name;
  data.attributes = attributesOf(st, name);
  data.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
}

// Last non-empty component of a path: "a/b/" names "b".
std::string lastComponent(std::string path) {
  while (path.size() > 1 && isPathSeparator(path.back())) path.pop_back();
  const auto separator = lastSeparator(path);
  if (separator == std::string::npos || path.size() == 1) return path;
  return path.substr(separator + 1);
}

}  // namespace

// Owns the directory handle, so dropping a Stream on an early return also closes it.
struct DirectorySearch::Stream {
  DIR* dir = nullptr;
  std::string filter;  // empty: every name
  ~Stream() {
    if (dir) ::closedir(dir);
  }

  bool matches(const std::string& name) const {
    return filter.empty() || ::fnmatch(filter.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
  }

  // Next entry that passes the filter; false at the end (error 18) or on a read failure.
  bool read(FindData& data) {
    for (;;) {
      // readdir returns null both at the end and on failure, and sets errno only on failure; a
      // value left by an earlier call would turn a normal end into an error.
      errno = 0;
      const struct dirent* entry = ::readdir(dir);
      if (!entry) {
        setLastError(errno == 0 ? kErrorNoMoreFiles : errorFromErrno(errno));
        return false;
      }
      const std::string name = entry->d_name;
      struct stat st;
      // An entry removed since it was listed is passed over.
      if (!matches(name) || ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      describe(st, name, data);
      return true;
    }
  }
};

// Constructor and destructor are defined here because unique_ptr needs the complete Stream type,
// which the header only declares.
DirectorySearch::DirectorySearch() = default;

DirectorySearch::~DirectorySearch() = default;

void DirectorySearch::close() { m_stream.reset(); }

bool DirectorySearch::first(const std::string& pattern, FindData& data) {
  // Ends any earlier search, so after a failed or single-path call next reports no more files
  // instead of continuing the old listing.
  close();
  const auto separator = lastSeparator(pattern);
  const std::string name = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
  if (!hasWildcard(name)) {
    struct stat st;
    if (pattern.empty()) {
      setLastError(kErrorPathNotFound);
      return false;
    }
    if (::lstat(pattern.c_str(), &st) != 0) return failWithErrnoOnPath(pattern);
    describe(st, lastComponent(pattern), data);
    return true;
  }

  std::string directory = ".";
  if (separator != std::string::npos) directory = separator == 0 ? "/" : pattern.substr(0, separator);
  auto stream = std::make_unique<Stream>();
  stream->dir = ::opendir(directory.c_str());
  if (!stream->dir) {
    setLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : errorFromErrno(errno));
    return false;
  }
  // fnmatch would demand a dot for "*.*" and miss "README", so both catch-all patterns leave the
  // filter empty.
  if (name != "*" && name != "*.*") stream->filter = name;
  if (!stream->read(data)) {
    // A listing without a single match is reported as file not found, which keeps it distinct from
    // a search that has run out.
    if (getLastError() == kErrorNoMoreFiles) setLastError(kErrorFileNotFound);
    return false;
  }
  m_stream = std::move(stream);
  return true;
}

bool DirectorySearch::next(FindData& data) {
  if (!m_stream) {
    setLastError(kErrorNoMoreFiles);
    return false;
  }
  return m_stream->read(data);
}

bool isDotEntry(const std::string& name) { return name == "." || name == ".."; }

bool getFileAttributes(const std::string& path, uint32_t& attributes) {
  struct stat st;
  if (path.empty()) {
    setLastError(kErrorPathNotFound);
    return false;
  }
  if (::lstat(path.c_str(), &st) != 0) return failWithErrnoOnPath(path);
  // Trailing separators are dropped first, so "a/.b/" is still judged by ".b" and reads as hidden.
  attributes = attributesOf(st, lastComponent(path));
  return true;
}

}  // namespace platform

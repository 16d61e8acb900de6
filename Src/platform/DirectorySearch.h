#pragma once
// Directory search with Windows-style attribute sets.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum FileAttribute : uint32_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeSystem = 0x04,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
  kAttributeNormal = 0x80,
};

struct FindData {
  std::string name;         // entry name as stored, without directory
  uint32_t attributes = 0;  // directory 0x10; read-only 0x01 (files whose owner write bit is off);
                            // hidden 0x02 (name starting with '.', except "." and ".."); archive 0x20
                            // on every entry that is not a directory: a plain writable file reads
                            // exactly 0x20. Symbolic links are reported as themselves, never followed.
  uint64_t size = 0;
};

// A search over "dir/*" (or "dir\*") lists the directory, "." and ".." included; a last component
// with '*' or '?' filters the names (case-insensitive, "*.*" matches every name); a pattern
// without wildcard finds that path itself. Closes itself when destroyed.
class DirectorySearch {
 public:
  DirectorySearch();
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Starts the search and fills the first entry; false (last error set) when nothing is found.
  bool first(const std::string& pattern, FindData& data);
  // Next entry; false at the end (last error 18, no more files) or on failure.
  bool next(FindData& data);
  void close();

 private:
  struct Stream;
  std::unique_ptr<Stream> m_stream;
};

// True for the names "." and "..", which every listing of a directory holds.
bool isDotEntry(const std::string& name);

// Attribute set of one path as a search would report it; false (last error set) when the path
// does not exist.
bool getFileAttributes(const std::string& path, uint32_t& attributes);

}  // namespace platform

#pragma once
// Archives and trees for the archive tests: ZIP files made by `zip` or Python's zipfile, small
// RAR 4 archives of stored entries written here (no RAR writer is packaged), and tree listings.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <log4cxx/appenderskeleton.h>

#include "archive/UnpackSettings.h"
#include "support/TempDir.h"

class CMajElement;

namespace archivetest {

// Makes a ZIP of the tree below sourceDirectory (its relative paths as stored names) with `zip`.
void zipTree(const std::string& sourceDirectory, const std::string& zipPath);

// One entry of a hand-made ZIP: a stored name taken exactly as given (a trailing '/' makes a
// directory entry) and its data; a non-zero Unix mode (with its file type) is stored as made on
// Unix, so that a link entry's data is its target.
struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t mode = 0;
};
// Writes the entries in order with Python's zipfile (names are not cleaned up).
void writeZip(const std::string& zipPath, const std::vector<ZipEntry>& entries);

// One entry of a hand-made RAR 4 archive, host system Unix, stored (not compressed).
struct RarEntry {
  std::string name;  // stored exactly as given
  uint32_t mode;     // Unix mode with its file type
  std::string data;  // file content, or the target of a symbolic link
};
void writeRar4(const std::string& rarPath, const std::vector<RarEntry>& entries);

// What a tree holds: relative path → "f:" + content, "d", or "l:" + link target; for files the
// owner's execute bit is noted as "f+x:".
std::map<std::string, std::string> listTree(const std::string& root);
// Names below a directory (one level).
std::vector<std::string> directoryNames(const std::string& directory);

// The settings of the ZIP tests' unpackings: UNPACK_THREADS from the environment variable
// ONDRAVEL_TEST_UNPACK_THREADS, so that one test program runs them on one thread and on the default.
UnpackSettings zipTestSettings();

// Notes the element's progress each time the log shows an entry of a ZIP unpacking starting.
class ProgressProbe : public log4cxx::AppenderSkeleton {
 public:
  explicit ProgressProbe(const CMajElement& element) : m_element(element) {}
  void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override;
  void close() override {}
  bool requiresLayout() const override { return false; }
  std::vector<int32_t> seen;

 private:
  const CMajElement& m_element;
};

using testsupport::shellQuote;
uint32_t fileMode(const std::string& path);

}  // namespace archivetest

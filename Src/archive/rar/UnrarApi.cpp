/*
 * Offers a handle-based RAR reading interface on top of libarchive. A caller opens an archive,
 * alternates RARReadHeader and RARProcessFile until ERAR_END_ARCHIVE, then closes it. The handle
 * is a heap-allocated RarArchive; RARReadHeader sets its current entry and RARProcessFile clears
 * it, so one header allows one process call. On extraction the entry is checked and its paths are
 * rewritten before the disk writer sees it. A reader failure stays in the handle and is what later
 * header and process calls return, whereas a refused or unwritable entry fails only its own call.
 */
#include "archive/rar/UnrarApi.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "archive/EntryName.h"
#include "base/Text.h"
#include "platform/Paths.h"

namespace unrar {
namespace {

constexpr size_t kReadBlockSize = 10240;
// Longer joined paths would send libarchive's disk writer into its deep-directory mode, which
// changes the process's working directory: they are refused instead.
constexpr size_t kMaxJoinedPathLength = 4095;
// Joined paths are absolute, because the destination is canonical, so libarchive's refusal of
// absolute paths cannot be among these options.
constexpr int kWriteOptions = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// libarchive converts entry names through the calling thread's locale: every call runs under a
// UTF-8 locale of ours, whatever locale the host set.
locale_t utf8Locale() {
  // Created once, on first use, and kept for the life of the process. It is null where the system
  // lacks C.UTF-8; RAROpenArchiveEx checks for that, so no handle exists without the locale.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Switches only the calling thread's locale and puts the previous one back on scope exit, early
// returns included. A copy would restore it twice, hence the deleted copy operations.
class Utf8Scope {
 public:
  Utf8Scope() : m_previous(uselocale(utf8Locale())) {}
  ~Utf8Scope() { uselocale(m_previous); }
  Utf8Scope(const Utf8Scope&) = delete;
  Utf8Scope& operator=(const Utf8Scope&) = delete;

 private:
  locale_t m_previous;
};

struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};

// State behind a HANDLE. The writer is set only for RAR_OM_EXTRACT, and the extraction functions
// rely on RARProcessFile having checked openMode first.
struct RarArchive {
  std::unique_ptr<archive, ReaderFree> reader;
  std::unique_ptr<archive, WriterFree> writer;
  unsigned int openMode = RAR_OM_LIST;
  std::string archiveName;
  archive_entry* current = nullptr;  // owned by the reader, valid until the next header
  int failure = ERAR_SUCCESS;        // once the reader failed, every later call fails alike
  // The destination last asked for and its resolved form: every entry of an unpacking goes to
  // the same directory, resolved once.
  std::string destination;
  std::string resolvedDestination;
};

RarArchive* fromHandle(HANDLE handle) { return static_cast<RarArchive*>(handle); }

// Cuts text to N - 1 bytes and terminates it: with N = 4, "abcd" has size 4, which is not below N,
// so "abc" and the terminator are stored.
template <size_t N>
void copyBounded(char (&destination)[N], const std::string& text) {
  const size_t length = text.size() < N ? text.size() : N - 1;
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

std::string entryPathname(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return entryname::normalised(str(name));
}

// An empty name would mean the destination itself, and a leading separator an absolute path.
bool isSafeRelativeName(const std::string& name) {
  return !name.empty() && !platform::isPathSeparator(name.front()) && !entryname::climbsOut(name);
}

// The destination directory with every symbolic link resolved: libarchive refuses to write
// through a link, also in the directories above the destination.
bool resolveDirectory(RarArchive& rar, const char* destPath, std::string& resolved) {
  const std::string directory = destPath && *destPath ? destPath : ".";
  if (rar.resolvedDestination.empty() || directory != rar.destination) {
    std::error_code error;
    // The directory must already exist, or canonical reports an error. The cached pair then stays
    // as it was, since both members change only after the check.
    const std::string canonical = std::filesystem::canonical(directory, error).string();
    if (error) return false;
    rar.destination = directory;
    rar.resolvedDestination = canonical;
  }
  resolved = rar.resolvedDestination;
  return true;
}

bool joinBelow(const std::string& directory, const std::string& name, std::string& joined) {
  if (!isSafeRelativeName(name)) return false;
  joined = platform::childPath(directory, name);
  return joined.size() <= kMaxJoinedPathLength;
}

int readFailure(RarArchive& rar) {
  // The libarchive call is positive only once it has seen encryption; zero and its negative "don't
  // know" answers count as damaged data.
  rar.failure = archive_read_has_encrypted_entries(rar.reader.get()) > 0 ? ERAR_MISSING_PASSWORD : ERAR_BAD_DATA;
  return rar.failure;
}

int skipData(RarArchive& rar) {
  return archive_read_data_skip(rar.reader.get()) == ARCHIVE_OK ? ERAR_SUCCESS : readFailure(rar);
}

// Decodes the blocks and drops them, so that read errors show without anything being written.
int testData(RarArchive& rar) {
  const void* block;
  size_t size;
  la_int64_t offset;
  int result;
  while ((result = archive_read_data_block(rar.reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
  }
  return result == ARCHIVE_EOF ? ERAR_SUCCESS : readFailure(rar);
}

int copyData(RarArchive& rar) {
  const void* block;
  size_t size;
  la_int64_t offset;
  for (;;) {
    const int result = archive_read_data_block(rar.reader.get(), &block, &size, &offset);
    if (result == ARCHIVE_EOF) return ERAR_SUCCESS;
    if (result != ARCHIVE_OK) return readFailure(rar);
    // A write error is not stored in rar.failure: the reader itself has not failed, so the caller
    // may still ask for the next header.
    if (archive_write_data_block(rar.writer.get(), block, size, offset) != ARCHIVE_OK) return ERAR_EWRITE;
  }
}

// Only files, directories and links that stay inside the tree are created, never a device node, a
// FIFO or a socket; a link gets its checked target, with '/' separators.
bool admitEntry(archive_entry* entry) {
  const std::string name = entryPathname(entry);
  const entryname::EntryKind kind = entryname::kindOfUnixMode(archive_entry_filetype(entry));
  if (!entryname::admitted(kind, name)) return false;
  if (kind != entryname::EntryKind::kSymbolicLink) return true;
  const char* storedTarget = archive_entry_symlink(entry);
  const std::string target = entryname::normalised(str(storedTarget));
  if (!entryname::linkStaysInside(name, target)) return false;
  archive_entry_set_symlink(entry, target.c_str());
  return true;
}

// Places the entry (and the file a hard link names) below the destination.
bool placeEntry(RarArchive& rar, archive_entry* entry, const char* destPath, const char* destName) {
  // Has to run first: it judges the stored relative name, which is replaced below by the full
  // output path.
  if (!admitEntry(entry)) return false;
  std::string directory;
  if (!resolveDirectory(rar, destPath, directory)) return false;
  const char* hardlink = archive_entry_hardlink(entry);
  if (hardlink) {
    // A hard link names another entry by its archive path, so it needs the same directory prefix
    // as that entry's file; otherwise the writer would look for it elsewhere.
    std::string linkTarget;
    if (!joinBelow(directory, entryname::normalised(hardlink), linkTarget)) return false;
    archive_entry_set_hardlink(entry, linkTarget.c_str());
  }
  std::string target;
  if (destName && *destName) {
    target = destName;
  } else if (!joinBelow(directory, entryPathname(entry), target)) {
    return false;
  }
  archive_entry_set_pathname(entry, target.c_str());
  return true;
}

int extractEntry(RarArchive& rar, archive_entry* entry, const char* destPath, const char* destName) {
  if (!placeEntry(rar, entry, destPath, destName)) return ERAR_ECREATE;
  // libarchive's codes fall as they get worse (ARCHIVE_OK 0, ARCHIVE_WARN -20, ARCHIVE_FAILED
  // -25), so this test lets warnings pass.
  if (archive_write_header(rar.writer.get(), entry) < ARCHIVE_WARN) return ERAR_ECREATE;
  int result = archive_entry_size(entry) > 0 ? copyData(rar) : ERAR_SUCCESS;
  // Runs even after a failed copy, to end this entry in the writer before another begins; the
  // copy's error takes precedence.
  if (archive_write_finish_entry(rar.writer.get()) < ARCHIVE_WARN && result == ERAR_SUCCESS) result = ERAR_EWRITE;
  return result;
}

// libarchive reports an unrecognised format with EILSEQ (its ARCHIVE_ERRNO_FILE_FORMAT on Linux),
// a file it cannot read with the system's errno.
int openFailure(archive* reader) { return archive_errno(reader) == EILSEQ ? ERAR_BAD_ARCHIVE : ERAR_EOPEN; }

}  // namespace

HANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* archiveData) {
  if (!archiveData) return nullptr;
  archiveData->CmtSize = 0;
  archiveData->CmtState = 0;
  archiveData->Flags = 0;
  if (!archiveData->ArcName || !utf8Locale()) {
    archiveData->OpenResult = archiveData->ArcName ? ERAR_UNKNOWN : ERAR_EOPEN;
    return nullptr;
  }
  // Declared before rar, so that on an early return the reader and writer are freed while the
  // UTF-8 locale is still in force.
  Utf8Scope scope;
  auto rar = std::make_unique<RarArchive>();
  rar->archiveName = archiveData->ArcName;
  rar->openMode = archiveData->OpenMode;
  rar->reader.reset(archive_read_new());
  if (!rar->reader) {
    archiveData->OpenResult = ERAR_NO_MEMORY;
    return nullptr;
  }
  // With only the two RAR formats registered, a file of another kind fails to open and is reported
  // as ERAR_BAD_ARCHIVE.
  archive_read_support_format_rar(rar->reader.get());
  archive_read_support_format_rar5(rar->reader.get());
  if (archive_read_open_filename(rar->reader.get(), archiveData->ArcName, kReadBlockSize) != ARCHIVE_OK) {
    archiveData->OpenResult = openFailure(rar->reader.get());
    return nullptr;
  }
  if (rar->openMode == RAR_OM_EXTRACT) {
    rar->writer.reset(archive_write_disk_new());
    if (!rar->writer || archive_write_disk_set_options(rar->writer.get(), kWriteOptions) != ARCHIVE_OK) {
      archiveData->OpenResult = ERAR_NO_MEMORY;
      return nullptr;
    }
  }
  archiveData->OpenResult = ERAR_SUCCESS;
  return rar.release();
}

// The writer is closed explicitly because its deleter discards the result. The handle is deleted
// even when ERAR_ECLOSE reports a failed close, so it must not be used again.
int RARCloseArchive(HANDLE archive) {
  RarArchive* rar = fromHandle(archive);
  if (!rar) return ERAR_ECLOSE;
  Utf8Scope scope;
  // Directory times are set when the writer closes.
  const bool closed = !rar->writer || archive_write_close(rar->writer.get()) == ARCHIVE_OK;
  delete rar;
  return closed ? ERAR_SUCCESS : ERAR_ECLOSE;
}

int RARReadHeader(HANDLE archive, RARHeaderData* header) {
  RarArchive* rar = fromHandle(archive);
  if (!rar || !header) return ERAR_UNKNOWN;
  if (rar->failure != ERAR_SUCCESS) return rar->failure;
  Utf8Scope scope;
  // Cleared first, so that after the end or a failure RARProcessFile finds no entry to work on.
  rar->current = nullptr;
  archive_entry* entry = nullptr;
  const int result = archive_read_next_header(rar->reader.get(), &entry);
  if (result == ARCHIVE_EOF) return ERAR_END_ARCHIVE;
  if (result < ARCHIVE_WARN) return readFailure(*rar);
  rar->current = entry;

  // The comment buffer belongs to the caller and must survive the memset.
  char* const commentBuffer = header->CmtBuf;
  const unsigned int commentBufferSize = header->CmtBufSize;
  std::memset(header, 0, sizeof(*header));
  header->CmtBuf = commentBuffer;
  header->CmtBufSize = commentBufferSize;
  copyBounded(header->ArcName, rar->archiveName);
  copyBounded(header->FileName, entryPathname(entry));
  if (archive_entry_filetype(entry) == AE_IFDIR) header->Flags |= RHDF_DIRECTORY;
  if (archive_entry_is_encrypted(entry)) header->Flags |= RHDF_ENCRYPTED;
  header->UnpSize = static_cast<unsigned int>(archive_entry_size(entry));
  // FileAttr below is a Unix mode, so the host is given as Unix whatever system made the archive.
  header->HostOS = kHostOsUnix;
  header->FileAttr = archive_entry_mode(entry);
  return ERAR_SUCCESS;
}

int RARProcessFile(HANDLE archive, int operation, const char* destPath, const char* destName) {
  RarArchive* rar = fromHandle(archive);
  if (!rar) return ERAR_UNKNOWN;
  if (rar->failure != ERAR_SUCCESS) return rar->failure;
  archive_entry* entry = rar->current;
  if (!entry) return ERAR_UNKNOWN;
  // The entry is used up even when the operation below is refused or fails.
  rar->current = nullptr;
  Utf8Scope scope;
  // A list-mode handle skips the data whatever the operation, which keeps extractEntry from
  // running without a writer.
  if (rar->openMode != RAR_OM_EXTRACT || operation == RAR_SKIP) return skipData(*rar);
  if (operation != RAR_TEST && operation != RAR_EXTRACT) return ERAR_UNKNOWN;
  // Does not set rar->failure, so the entries after an encrypted one can still be tried.
  if (archive_entry_is_encrypted(entry)) return ERAR_MISSING_PASSWORD;
  return operation == RAR_TEST ? testData(*rar) : extractEntry(*rar, entry, destPath, destName);
}

}  // namespace unrar

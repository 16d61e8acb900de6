#include "archive/ZipUnpacker.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "archive/EntryName.h"
#include "archive/UnpackBounds.h"
#include "archive/UnpackProgress.h"
#include "archive/ZipArchiveFile.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "fs/DirectoryTree.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/Sleep.h"
#include "platform/ZoneOutput.h"

namespace {

constexpr const char* kUnzip = "CTraitementFichier::unzip";
constexpr const char* kExtractZip = "CTraitementFichier::extractZIP";
constexpr const char* kExtractCurrentFile = "CTraitementFichier::extractZIP_currentfile";
constexpr const char* kMymkdir = "CTraitementFichier::mymkdir";

// An entry's bytes go to its file in blocks this large, each one write of the descriptor.
constexpr size_t kCopyBufferSize = size_t{256} * 1024;
constexpr size_t kNameBufferSize = 256;

// "Made by" system of an archive written on Unix: the high half of the external attributes then
// holds the file's mode.
constexpr unsigned kCreatorUnix = 3;
constexpr uint32_t kExecuteBits = 0111;
// What fopen creates, before the process umask.
constexpr uint32_t kCreatedFileMode = 0666;

// One per unpacking thread, made once: an allocation this large would be a system call each time.
using CopyBuffer = std::unique_ptr<char[]>;

// Null, logged, when the memory cannot be had.
CopyBuffer copyBuffer() {
  CopyBuffer buffer(new (std::nothrow) char[kCopyBufferSize]);
  if (!buffer) OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur d'allocation dynamique");
  return buffer;
}

std::string codeText(int code) { return std::to_string(code); }

uint32_t storedUnixMode(const unz_file_info& info) {
  return (info.version >> 8) == kCreatorUnix ? static_cast<uint32_t>(info.external_fa >> 16) : 0;
}

// The end record of a ZIP archive, which an archive with no entries holds alone.
constexpr char kEndRecordSignature[] = "PK\x05\x06";
constexpr size_t kEndRecordSize = 22;
constexpr size_t kEndRecordCommentLength = 20;  // offset of its 16-bit length
constexpr size_t kMaxCommentLength = 0xFFFF;

// minizip 1.1 takes an end record at offset 0 for a missing one, so it opens no archive made
// of that record alone. Such a file is an empty archive when it is exactly one end record with
// every count, size and offset 0, followed by its comment and nothing else.
bool isBareEmptyArchive(const std::string& archivePath) {
  StdioFile file = openStdioFile(archivePath, "rb");
  if (!file) return false;
  std::string bytes(kEndRecordSize + kMaxCommentLength + 1, '\0');
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file.get()));
  if (bytes.size() < kEndRecordSize || bytes.compare(0, 4, kEndRecordSignature) != 0) return false;
  for (size_t i = 4; i < kEndRecordCommentLength; ++i) {
    if (bytes[i] != '\0') return false;
  }
  const auto byteAt = [&bytes](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(bytes[at])); };
  const size_t commentLength = byteAt(kEndRecordCommentLength) | byteAt(kEndRecordCommentLength + 1) << 8;
  return bytes.size() == kEndRecordSize + commentLength;
}

// What the entry would create; the stored mode says it when the archive was made on Unix.
entryname::EntryKind entryKind(bool isDirectory, const unz_file_info& info) {
  return isDirectory ? entryname::EntryKind::kDirectory : entryname::kindOfUnixMode(storedUnixMode(info));
}

int refuseName(const std::string& storedName) {
  OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                       "do_extract_currentfile : Nom de fichier refusé '" + logmsg::escaped(storedName) + "'");
  return UNZ_BADZIPFILE;
}

int copyCurrentFile(unzFile archive, platform::ZoneOutput& output, CopyBuffer& buffer) {
  for (;;) {
    const int read = unzReadCurrentFile(archive, buffer.get(), kCopyBufferSize);
    if (read < 0) {
      OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                           "do_extract_currentfile : Erreur " + codeText(read) + " à la lecture du fichier courant");
      return read;
    }
    if (read == 0) return UNZ_OK;
    if (!output.write(buffer.get(), static_cast<size_t>(read))) {
      OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur à l'extraction du fichier courant");
      return UNZ_ERRNO;
    }
  }
}

int writeCurrentFile(unzFile archive, const std::string& storedName, const std::string& destination,
                     const std::string& outputPath, uint32_t unixMode, CopyBuffer& buffer) {
  auto output = std::make_unique<platform::ZoneOutput>(outputPath);
  const std::string::size_type separator = platform::lastSeparator(storedName);
  if (!output->valid() && separator != std::string::npos) {
    // Directory entries may come after the files inside them, or be missing.
    if (!makeDirectoryPath(platform::childPath(destination, storedName.substr(0, separator)))) {
      OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur n°" + codeText(UNZ_OK) +
                                                    " à la création du répertoire (2)");
    }
    output = std::make_unique<platform::ZoneOutput>(outputPath);
  }
  if (!output->valid()) {
    // A file that cannot be created is a failed unpacking, not a skipped entry.
    OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur ouverture fichier courant '" +
                                                  logmsg::escaped(outputPath) + "'");
    return UNZ_ERRNO;
  }
  int err = copyCurrentFile(archive, *output, buffer);
  const bool closed = output->close();
  if (err == UNZ_OK && !closed) {
    OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur à l'extraction du fichier courant");
    err = UNZ_ERRNO;
  }
  // A staged program must still run: its execute bits are kept.
  if (err == UNZ_OK && (unixMode & kExecuteBits) != 0 &&
      !platform::applyUnixMode(outputPath, kCreatedFileMode | (unixMode & kExecuteBits))) {
    OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                         "do_extract_currentfile : Erreur " + codeText(static_cast<int>(platform::getLastError())) +
                             " à l'application des droits de '" + logmsg::escaped(outputPath) + "'");
  }
  return err;
}

// The current entry's minizip status: 0 = unpacked.
int extractZIP_currentfile(unzFile archive, const std::string& destination, CopyBuffer& buffer) {
  OND_LOG_ENTRY(kExtractCurrentFile);
  unz_file_info info;
  // One byte more than minizip is told about: a name that fills the buffer still ends there.
  std::array<char, kNameBufferSize> rawName{};
  int err = unzGetCurrentFileInfo(archive, &info, rawName.data(), kNameBufferSize - 1, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) {
    OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur " + codeText(err) +
                                                  " à l'extraction des informations du fichier courant");
    return err;
  }
  const std::string storedName = entryname::normalised(rawName.data());
  // A directory entry has no bare name: its stored name ends with a separator (or is empty).
  const bool isDirectory = storedName.empty() || platform::isPathSeparator(storedName.back());
  const entryname::EntryKind kind = entryKind(isDirectory, info);
  if (!entryname::admitted(kind, storedName)) return refuseName(storedName);
  const std::string outputPath =
      platform::childPath(destination, isDirectory ? storedName.substr(0, storedName.size() - 1) : storedName);
  if (!entryname::fitsPathBuffer(outputPath)) {
    OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                         "do_extract_currentfile : Chemin trop long '" + logmsg::escaped(outputPath) + "'");
    return UNZ_BADZIPFILE;
  }
  if (isDirectory) {
    ZipUnpacker::mymkdir(storedName, destination);
    return UNZ_OK;
  }

  err = unzOpenCurrentFile(archive);
  if (err != UNZ_OK) {
    OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                         "do_extract_currentfile : Erreur " + codeText(err) + " à l'ouverture du fichier courant");
  } else {
    err = writeCurrentFile(archive, storedName, destination, outputPath, storedUnixMode(info), buffer);
  }
  if (err != UNZ_OK) {
    unzCloseCurrentFile(archive);
    return err;
  }
  // minizip checks the CRC here.
  err = unzCloseCurrentFile(archive);
  if (err != UNZ_OK) {
    OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                         "do_extract_currentfile : Erreur " + codeText(err) + " à la fermeture du fichier courant");
    return err;
  }
  // A link is written as a file holding its target, which must still stay inside the tree.
  if (kind == entryname::EntryKind::kSymbolicLink &&
      !entryname::linkStaysInside(storedName, entryname::writtenLinkTarget(outputPath))) {
    return refuseName(storedName);
  }
  return UNZ_OK;
}

// True when every entry was unpacked.
bool extractZIP(unzFile archive, const std::string& destination, CMajElement* element) {
  OND_LOG_ENTRY(kExtractZip);
  unz_global_info globalInfo;
  int err = unzGetGlobalInfo(archive, &globalInfo);
  if (err != UNZ_OK) {
    OND_LOG_ERROR_REPORT(kExtractZip,
                         "do_extract : Erreur " + codeText(err) + " à l'extraction des informations globales");
    return false;
  }
  const uLong entryCount = globalInfo.number_entry;
  CopyBuffer buffer = copyBuffer();
  if (!buffer) return false;
  UnpackProgress progress(element, static_cast<int64_t>(entryCount));
  for (uLong i = 0; i < entryCount; ++i) {
    platform::yieldProcessor();
    if (extractZIP_currentfile(archive, destination, buffer) != UNZ_OK) return false;
    progress.entryDone();
    if (i + 1 < entryCount) {
      err = unzGoToNextFile(archive);
      if (err != UNZ_OK) {
        OND_LOG_ERROR_REPORT(kExtractZip, "do_extract : Erreur " + codeText(err) + " à l'accès au prochain fichier");
        return false;
      }
    }
  }
  return true;
}

// Where an entry's stored data lies in the archive; an empty one still takes its first byte, so
// that two entries sharing one local entry overlap whatever its size.
struct StoredRange {
  uint64_t start = 0, end = 0;
  std::string name;
};

// The central directory as declared: the stored ranges of its entries and their unpacked size
// (saturated). Not readable when an entry cannot be read: the extraction then meets the same entry
// and says why.
struct DeclaredEntries {
  bool readable = true;
  std::vector<StoredRange> ranges;
  uint64_t unpackedSize = 0;
};

// Leaves the archive at its first entry.
DeclaredEntries readDeclaredEntries(unzFile archive) {
  DeclaredEntries entries;
  for (int err = unzGoToFirstFile(archive); err != UNZ_END_OF_LIST_OF_FILE; err = unzGoToNextFile(archive)) {
    unz_file_info64 info;
    std::array<char, kNameBufferSize> name{};
    // Opening reads the local header, which places the data; nothing is inflated.
    if (err != UNZ_OK ||
        unzGetCurrentFileInfo64(archive, &info, name.data(), kNameBufferSize - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(archive) != UNZ_OK) {
      entries.readable = false;
      break;
    }
    const uint64_t start = static_cast<uint64_t>(unzGetCurrentFileZStreamPos64(archive));
    unzCloseCurrentFile(archive);
    entries.ranges.push_back({start, start + std::max<uint64_t>(info.compressed_size, 1), name.data()});
    entries.unpackedSize += std::min<uint64_t>(info.uncompressed_size, UINT64_MAX - entries.unpackedSize);
  }
  unzGoToFirstFile(archive);
  return entries;
}

// The first entry whose stored data overlaps another's; null when none does.
const StoredRange* firstOverlap(std::vector<StoredRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const StoredRange& a, const StoredRange& b) { return a.start < b.start; });
  uint64_t reached = 0;
  for (const StoredRange& range : ranges) {
    if (range.start < reached) return &range;
    reached = std::max(reached, range.end);
  }
  return nullptr;
}

// Entries that overlap refuse the archive: any unpacker would write one stored entry as often as
// the directory lists it.
bool admitsLayout(DeclaredEntries& entries, const char* operation) {
  const StoredRange* overlap = entries.readable ? firstOverlap(entries.ranges) : nullptr;
  if (!overlap) return true;
  OND_LOG_ERROR_REPORT(operation, "Décompression refusée : l'entrée '" + logmsg::escaped(overlap->name) +
                                      "' chevauche les données d'une autre entrée de l'archive");
  return false;
}

// Before anything is written: overlapping entries and the declared size refuse the archive.
// Leaves the archive at its first entry.
bool admitsDeclaredEntries(unzFile archive, const std::string& destination, const unpackbounds::Limits& limits) {
  DeclaredEntries entries = readDeclaredEntries(archive);
  if (!entries.readable) return true;
  return admitsLayout(entries, kUnzip) &&
         unpackbounds::admitsUnpackedSize(entries.unpackedSize, destination, limits, kUnzip);
}

}  // namespace

bool ZipUnpacker::unzip(const std::string& archivePath, const std::string& destination) {
  OND_LOG_ENTRY(kUnzip);
  ziparchive::Archive archive = ziparchive::open(archivePath);
  // Nothing to unpack, as for any archive without entries: the progress stays where it was.
  if (!archive && isBareEmptyArchive(archivePath)) return true;
  if (!archive) {
    OND_LOG_ERROR_REPORT(kUnzip,
                         "unzip : Erreur Ouverture fichier zip '" + logmsg::escaped(archivePath) + "' impossible...");
    return false;
  }
  if (!admitsDeclaredEntries(archive.get(), destination, m_limits)) return false;
  if (!extractZIP(archive.get(), destination, m_element)) {
    OND_LOG_ERROR_REPORT(kUnzip, "unzip : Erreur à la décompression du fichier '" + logmsg::escaped(archivePath) + "'");
    return false;
  }
  return true;
}

bool ZipUnpacker::admitsEntryLayout(const std::string& archivePath, const char* operation) {
  ziparchive::Archive archive = ziparchive::open(archivePath);
  if (!archive) return true;
  DeclaredEntries entries = readDeclaredEntries(archive.get());
  return admitsLayout(entries, operation);
}

bool ZipUnpacker::mymkdir(const std::string& entryName, const std::string& baseDirectory) {
  OND_LOG_ENTRY(kMymkdir);
  if (entryName.empty()) return false;
  const std::string path =
      platform::childPath(baseDirectory, entryname::normalised(entryName.substr(0, entryName.size() - 1)));
  bool created = false;
  if (entryname::fitsPathBuffer(path)) {
    created = makeDirectory(path);
  } else {
    platform::setLastError(platform::kErrorFilenameTooLong);
  }
  if (!created) {
    OND_LOG_ERROR_REPORT(kMymkdir, "Erreur mymkdir : Erreur de création de répertoire '" +
                                       std::to_string(platform::getLastError()) + "'");
    OND_LOG_ERROR_REPORT(kMymkdir, "Erreur  mymkdir : Répertoire '" + logmsg::escaped(path) + "'");
  }
  return created;
}

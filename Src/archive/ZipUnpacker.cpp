#include "archive/ZipUnpacker.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/EntryName.h"
#include "archive/EntryOrder.h"
#include "archive/EntryRun.h"
#include "archive/UnpackBounds.h"
#include "archive/UnpackProgress.h"
#include "archive/ZipArchiveFile.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "fs/DirectoryTree.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/Processors.h"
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

// What unpacking one entry works with beside the archive, and what it tells back.
struct EntryWork {
  const std::string& destination;
  char* buffer;
  // For an entry of a threaded unpacking: the run it belongs to and its place there.
  const EntryRun* run = nullptr;
  size_t index = 0;
  // The file the entry created where nothing lay.
  std::string created;
  // True once an earlier entry failed: this one no longer counts, and stops between two blocks.
  bool abandoned() const { return run && run->failedBefore(index); }
};

int copyCurrentFile(unzFile archive, platform::ZoneOutput& output, EntryWork& work) {
  for (;;) {
    if (work.abandoned()) return UNZ_ERRNO;
    const int read = unzReadCurrentFile(archive, work.buffer, kCopyBufferSize);
    if (read < 0) {
      OND_LOG_ERROR_REPORT(kExtractCurrentFile,
                           "do_extract_currentfile : Erreur " + codeText(read) + " à la lecture du fichier courant");
      return read;
    }
    if (read == 0) return UNZ_OK;
    if (!output.write(work.buffer, static_cast<size_t>(read))) {
      OND_LOG_ERROR_REPORT(kExtractCurrentFile, "do_extract_currentfile : Erreur à l'extraction du fichier courant");
      return UNZ_ERRNO;
    }
  }
}

int writeCurrentFile(unzFile archive, const std::string& storedName, const std::string& outputPath, uint32_t unixMode,
                     EntryWork& work) {
  const std::string& destination = work.destination;
  const bool existed = pathExists(outputPath);
  auto output = std::make_unique<platform::ZoneOutput>(outputPath);
  const std::string::size_type separator = platform::lastSeparator(storedName);
  if (!output->valid() && separator != std::string::npos) {
    // Directory entries may come after the files inside them, or be missing. On threads, an entry
    // beside this one may have made the last level meanwhile: that is no failure.
    if (!makeDirectoryPath(platform::childPath(destination, storedName.substr(0, separator))) &&
        !(work.run && platform::getLastError() == platform::kErrorAlreadyExists)) {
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
  if (!existed) work.created = outputPath;
  int err = copyCurrentFile(archive, *output, work);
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
int extractZIP_currentfile(unzFile archive, EntryWork& work) {
  const std::string& destination = work.destination;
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
    err = writeCurrentFile(archive, storedName, outputPath, storedUnixMode(info), work);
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

// Today's order on the one handle: each entry in turn, the progress after each.
bool unpackInOrder(unzFile archive, uLong entryCount, const std::string& destination, CMajElement* element) {
  CopyBuffer buffer = copyBuffer();
  if (!buffer) return false;
  EntryWork work{destination, buffer.get(), nullptr, 0, {}};
  UnpackProgress progress(element, static_cast<int64_t>(entryCount));
  for (uLong i = 0; i < entryCount; ++i) {
    platform::yieldProcessor();
    if (extractZIP_currentfile(archive, work) != UNZ_OK) return false;
    progress.entryDone();
    if (i + 1 < entryCount) {
      const int err = unzGoToNextFile(archive);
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
  // In the archive's order: where each entry's directory record lies, and its normalised name.
  std::vector<unz64_file_pos> positions;
  std::vector<std::string> names;
};

// Leaves the archive at its first entry.
DeclaredEntries readDeclaredEntries(unzFile archive) {
  DeclaredEntries entries;
  for (int err = unzGoToFirstFile(archive); err != UNZ_END_OF_LIST_OF_FILE; err = unzGoToNextFile(archive)) {
    unz_file_info64 info;
    std::array<char, kNameBufferSize> name{};
    unz64_file_pos position;
    // Opening reads the local header, which places the data; nothing is inflated.
    if (err != UNZ_OK ||
        unzGetCurrentFileInfo64(archive, &info, name.data(), kNameBufferSize - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(archive, &position) != UNZ_OK || unzOpenCurrentFile(archive) != UNZ_OK) {
      entries.readable = false;
      break;
    }
    const uint64_t start = static_cast<uint64_t>(unzGetCurrentFileZStreamPos64(archive));
    unzCloseCurrentFile(archive);
    entries.ranges.push_back({start, start + std::max<uint64_t>(info.compressed_size, 1), name.data()});
    entries.unpackedSize += std::min<uint64_t>(info.uncompressed_size, UINT64_MAX - entries.unpackedSize);
    entries.positions.push_back(position);
    entries.names.push_back(entryname::normalised(name.data()));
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
bool admitsDeclaredEntries(DeclaredEntries& entries, const std::string& destination,
                           const unpackbounds::Limits& limits) {
  if (!entries.readable) return true;
  return admitsLayout(entries, kUnzip) &&
         unpackbounds::admitsUnpackedSize(entries.unpackedSize, destination, limits, kUnzip);
}

// The tools of one unpacking thread, had at its first entry: its own handle on the archive (a
// minizip handle serves one thread) and its own copy buffer. False, logged, when either is missing.
struct ThreadTools {
  ziparchive::Archive archive;
  CopyBuffer buffer;

  bool ready(const std::string& archivePath) {
    if (!archive) archive = ziparchive::open(archivePath);
    if (!archive) {
      OND_LOG_ERROR_REPORT(kUnzip,
                           "unzip : Erreur Ouverture fichier zip '" + logmsg::escaped(archivePath) + "' impossible...");
      return false;
    }
    if (!buffer) buffer = copyBuffer();
    return buffer != nullptr;
  }
};

bool reachEntry(unzFile archive, const unz64_file_pos& position) {
  const int err = unzGoToFilePos64(archive, &position);
  if (err == UNZ_OK) return true;
  OND_LOG_ERROR_REPORT(kExtractZip, "do_extract : Erreur " + codeText(err) + " à l'accès au prochain fichier");
  return false;
}

EntryRun::Outcome unpackTakenEntry(ThreadTools& tools, const std::string& archivePath, const DeclaredEntries& entries,
                                   const std::string& destination, const EntryRun& run, size_t index) {
  EntryRun::Outcome outcome;
  const C_Logger::LineHold hold(outcome.lines);
  try {
    if (!tools.ready(archivePath) || !reachEntry(tools.archive.get(), entries.positions[index])) return outcome;
    EntryWork work{destination, tools.buffer.get(), &run, index, {}};
    outcome.unpacked = extractZIP_currentfile(tools.archive.get(), work) == UNZ_OK;
    outcome.created = std::move(work.created);
  } catch (const std::exception& error) {
    // Memory ran out on this thread: the entry failed, as any other failure.
    OND_LOG_ERROR_REPORT(kExtractCurrentFile, std::string("do_extract_currentfile : Erreur ") + error.what());
  }
  return outcome;
}

void unpackingThread(const std::string& archivePath, const DeclaredEntries& entries, const std::string& destination,
                     EntryRun& run) {
  ThreadTools tools;
  for (size_t index = 0; run.take(index);)
    run.finish(index, unpackTakenEntry(tools, archivePath, entries, destination, run, index));
}

// The unpacking threads of one run, stopped and joined when it ends: none outlives the unpacking.
class UnpackingThreads {
 public:
  explicit UnpackingThreads(EntryRun& run) : m_run(run) {}
  ~UnpackingThreads() { join(); }
  UnpackingThreads(const UnpackingThreads&) = delete;
  UnpackingThreads& operator=(const UnpackingThreads&) = delete;

  // As many as the system gives, up to count.
  size_t start(size_t count, const std::string& archivePath, const DeclaredEntries& entries,
               const std::string& destination) {
    try {
      while (m_threads.size() < count)
        m_threads.emplace_back(unpackingThread, std::cref(archivePath), std::cref(entries), std::cref(destination),
                               std::ref(m_run));
    } catch (const std::system_error&) {
    }
    return m_threads.size();
  }
  void join() {
    m_run.stop();
    for (std::thread& thread : m_threads) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  EntryRun& m_run;
  std::vector<std::thread> m_threads;
};

// Later entries that other threads had written before the failure was known go again, so that
// the tree holds what the unpacking in order would have left. A file they replaced stays replaced,
// and a directory made for them stays.
void removeEntriesAfter(const EntryRun& run, size_t failed) {
  for (const std::string& path : run.createdAfter(failed)) platform::deleteFile(path);
}

// The entries on several threads, their lines logged and the progress moved on here, in the
// archive's order, so that the log and the progress are those of the unpacking in order; the
// first entry that failed in that order is the one reported. -1: no thread could be started.
int unpackOnThreads(const std::string& archivePath, const DeclaredEntries& entries, const std::string& destination,
                    CMajElement* element, size_t threads) {
  EntryRun run(entryorder::awaitedEntries(entries.names));
  UnpackingThreads workers(run);
  if (workers.start(threads, archivePath, entries, destination) == 0) return -1;
  UnpackProgress progress(element, static_cast<int64_t>(entries.positions.size()));
  for (size_t index = 0; index < entries.positions.size(); ++index) {
    const EntryRun::Outcome outcome = run.await(index);
    C_Logger::getInstance()->logHeld(outcome.lines);
    if (!outcome.unpacked) {
      workers.join();
      removeEntriesAfter(run, index);
      return 0;
    }
    progress.entryDone();
  }
  return 1;
}

// True when every entry was unpacked: on threads where the directory was read whole and there is
// more than one entry for more than one thread, else in order.
bool extractZIP(unzFile archive, const std::string& archivePath, const DeclaredEntries& entries,
                const std::string& destination, CMajElement* element, size_t threads) {
  OND_LOG_ENTRY(kExtractZip);
  unz_global_info globalInfo;
  const int err = unzGetGlobalInfo(archive, &globalInfo);
  if (err != UNZ_OK) {
    OND_LOG_ERROR_REPORT(kExtractZip,
                         "do_extract : Erreur " + codeText(err) + " à l'extraction des informations globales");
    return false;
  }
  const uLong entryCount = globalInfo.number_entry;
  const bool whole = entries.readable && entries.positions.size() == entryCount;
  const size_t useful = whole ? std::min<size_t>(threads, entryCount) : 1;
  const int threaded = useful > 1 ? unpackOnThreads(archivePath, entries, destination, element, useful) : -1;
  if (threaded >= 0) return threaded == 1;
  return unpackInOrder(archive, entryCount, destination, element);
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
  DeclaredEntries entries = readDeclaredEntries(archive.get());
  if (!admitsDeclaredEntries(entries, destination, m_limits)) return false;
  if (!extractZIP(archive.get(), archivePath, entries, destination, m_element, m_threads)) {
    OND_LOG_ERROR_REPORT(kUnzip, "unzip : Erreur à la décompression du fichier '" + logmsg::escaped(archivePath) + "'");
    return false;
  }
  return true;
}

size_t ZipUnpacker::threadsFor(int64_t setting) {
  const size_t wanted = setting > 0 ? static_cast<size_t>(setting) : kDefaultThreads;
  return std::min(wanted, platform::usableProcessors());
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

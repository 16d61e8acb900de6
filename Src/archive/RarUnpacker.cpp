/*
 * Unpacks a RAR archive in two passes, each over its own opening because headers are read forward
 * only. The first pass skips every entry to add up what the headers declare, and that size is
 * checked against the bounds before the second pass extracts anything. Both openings go through
 * one OpenRequest, whose result field speaks of the latest opening only, so it is tested right
 * after each. The entry count from the first pass sets the progress steps of the second.
 */
#include "archive/RarUnpacker.h"

#include <array>
#include <memory>
#include <vector>

#include "archive/UnpackBounds.h"
#include "archive/UnpackProgress.h"
#include "base/Log.h"
#include "platform/Sleep.h"

namespace {

constexpr const char* kUnrar = "CTraitementFichier::unrar";
constexpr const char* kExtractRar = "CTraitementFichier::extractRAR";

constexpr size_t kArchiveNameSize = 512;
constexpr size_t kCommentBufferSize = 16384;

// unique_ptr calls this only for a non-null handle, so an opening that failed closes nothing.
struct RarCloser {
  void operator()(void* archive) const { unrar::RARCloseArchive(archive); }
};
using RarArchive = std::unique_ptr<void, RarCloser>;

// The open request both openings share.
class OpenRequest {
 public:
  explicit OpenRequest(const std::string& archivePath) : m_comment(kCommentBufferSize) {
    // std::string::copy writes no terminator; stopping at 511 characters in the zero-filled array
    // leaves one in place.
    archivePath.copy(m_name.data(), kArchiveNameSize - 1);
    // The request points into this object's own members, so it must stay where it was built for as
    // long as it is used.
    m_data.ArcName = m_name.data();
    m_data.OpenMode = unrar::RAR_OM_EXTRACT;
    m_data.CmtBuf = m_comment.data();
    m_data.CmtBufSize = kCommentBufferSize;
  }
  RarArchive open() { return RarArchive(unrar::RAROpenArchiveEx(&m_data)); }
  bool opened() const { return m_data.OpenResult == unrar::ERAR_SUCCESS; }

 private:
  std::array<char, kArchiveNameSize> m_name{};
  std::vector<char> m_comment;
  unrar::RAROpenArchiveDataEx m_data{};
};

// What the entries before the first header that cannot be read declare: their count and their
// unpacked size (the low 32 bits of each, as the headers give it).
struct DeclaredEntries {
  int32_t count = 0;
  uint64_t unpackedSize = 0;
};

// An opening that fails gives zeros and no log line here: unrar() opens again and reports it.
DeclaredEntries declaredEntries(OpenRequest& request) {
  RarArchive archive = request.open();
  DeclaredEntries declared;
  if (!request.opened()) return declared;
  unrar::RARHeaderData header{};
  while (unrar::RARReadHeader(archive.get(), &header) == unrar::ERAR_SUCCESS) {
    ++declared.count;
    declared.unpackedSize += header.UnpSize;
    // Moves past the entry's data, so that the next RARReadHeader finds the following header.
    unrar::RARProcessFile(archive.get(), unrar::RAR_SKIP, nullptr, nullptr);
  }
  return declared;
}

}  // namespace

bool RarUnpacker::unrar(const std::string& archivePath, const std::string& destination) {
  OND_LOG_ENTRY(kUnrar);
  OpenRequest request(archivePath);
  const DeclaredEntries declared = declaredEntries(request);
  RarArchive archive = request.open();
  if (!request.opened()) {
    OND_LOG_ERROR_REPORT(kUnrar, "unrar : Ouverture fichier rar '" + logmsg::escaped(archivePath) + "' impossible...");
    return false;
  }
  if (!unpackbounds::admitsUnpackedSize(declared.unpackedSize, destination, m_limits, kUnrar)) return false;
  if (!extractRAR(archive.get(), destination, declared.count)) {
    OND_LOG_ERROR_REPORT(kUnrar, "unrar : Erreur à la décompression du fichier '" + logmsg::escaped(archivePath) + "'");
    return false;
  }
  return true;
}

bool RarUnpacker::extractRAR(unrar::HANDLE archive, const std::string& destination, int32_t entryCount) {
  OND_LOG_ENTRY(kExtractRar);
  UnpackProgress progress(m_element, entryCount);
  unrar::RARHeaderData header{};
  int code;
  // The code is kept after the loop, to tell the normal end of the archive from a header that
  // cannot be read.
  while ((code = unrar::RARReadHeader(archive, &header)) == unrar::ERAR_SUCCESS) {
    if (unrar::RARProcessFile(archive, unrar::RAR_EXTRACT, destination.c_str(), nullptr) != unrar::ERAR_SUCCESS) {
      OND_LOG_ERROR_REPORT(kExtractRar, "unrar : Erreur pendant l'extraction du fichier");
      return false;
    }
    // With 3 entries and a progress going from 10 to 40, the steps are 20, 30 and 40.
    progress.entryDone();
    platform::yieldProcessor();
  }
  if (code != unrar::ERAR_END_ARCHIVE) {
    OND_LOG_ERROR_REPORT(kExtractRar,
                         "unrar : Erreur '" + std::to_string(code) + "' à la lecture des fichiers de l'archive");
    return false;
  }
  return true;
}

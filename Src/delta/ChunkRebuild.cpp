#include "delta/ChunkRebuild.h"

// The library's header declares its functions without C linkage of their own.
extern "C" {
#include <zck.h>
}

#include <memory>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/ZoneFile.h"

namespace ondravel::delta {

namespace {

struct ContextFree {
  void operator()(zckCtx* context) const { zck_free(&context); }
};
using Context = std::unique_ptr<zckCtx, ContextFree>;

struct TextFree {
  void operator()(char* text) const { free(text); }  // NOLINT: libzck's strings are malloc'd
};

// libzck logs to standard error unless told otherwise: its failures reach our log as reasons.
void quietLibrary() { zck_set_log_level(ZCK_LOG_NONE); }

std::string failure(zckCtx* context, const std::string& what) {
  const char* said = context ? zck_get_error(context) : nullptr;
  return what + (said && *said ? " (" + std::string(said) + ")" : "");
}

// The target's context over its descriptor, its header read and checked against the form.
Context readTarget(const ZchunkForm& form, int fd, std::string& why) {
  Context target(zck_create());
  if (!target) return why = "libzck sans mémoire", nullptr;
  const bool checked =
      zck_set_ioption(target.get(), ZCK_VAL_HEADER_HASH_TYPE, ZCK_HASH_SHA256) &&
      zck_set_ioption(target.get(), ZCK_VAL_HEADER_LENGTH, static_cast<ssize_t>(form.headerSize)) &&
      zck_set_soption(target.get(), ZCK_VAL_HEADER_DIGEST, form.headerDigest.c_str(), form.headerDigest.size());
  if (!checked || !zck_init_adv_read(target.get(), fd) || !zck_read_lead(target.get()) ||
      !zck_read_header(target.get()))
    return why = failure(target.get(), "en-tête zchunk différent de l'index"), nullptr;
  return target;
}

// The source's context over its descriptor, or none when it cannot be read as a zchunk file.
Context readSource(const platform::FileDescriptor& fd) {
  if (!fd.valid()) return nullptr;
  Context source(zck_create());
  if (!source || !zck_init_read(source.get(), fd.get())) return nullptr;
  return source;
}

// The chunks of the target that are neither in its file already nor copied from the source.
std::vector<ByteRange> missingChunks(zckCtx* target) {
  std::vector<ByteRange> missing;
  for (zckChunk* chunk = zck_get_first_chunk(target); chunk; chunk = zck_get_next_chunk(chunk)) {
    const ssize_t size = zck_get_chunk_comp_size(chunk);
    if (zck_get_chunk_valid(chunk) == 1 || size <= 0) continue;
    // libzck gives a chunk's start in the file, its header counted.
    const uint64_t first = static_cast<uint64_t>(zck_get_chunk_start(chunk));
    missing.push_back({first, first + static_cast<uint64_t>(size) - 1});
  }
  return missing;
}

uint64_t totalSize(const std::vector<ByteRange>& ranges) {
  uint64_t total = 0;
  for (const ByteRange& range : ranges) total += range.size();
  return total;
}

// The decompressed data of the rebuilt file into the package, every digest checked on the way.
bool decompress(const ZchunkForm& form, const std::string& targetPath, const std::string& packagePath,
                std::string& why) {
  const platform::FileDescriptor fd(platform::openZoneFile(targetPath, platform::ZoneAccess::Read));
  if (!fd.valid()) return why = "fichier zchunk impossible à relire", false;
  Context reader = readTarget(form, fd.get(), why);
  if (!reader) return false;
  const platform::FileDescriptor package(platform::openZoneFile(packagePath, platform::ZoneAccess::Write));
  if (!package.valid()) return why = "paquet impossible à créer", false;
  std::vector<char> block(kCopyBlock);
  uint64_t offset = 0;
  for (;;) {
    const ssize_t read = zck_read(reader.get(), block.data(), block.size());
    if (read < 0) return why = failure(reader.get(), "données zchunk illisibles"), false;
    if (read == 0) break;
    if (!platform::writeZoneFileAt(package.get(), offset, block.data(), static_cast<size_t>(read)))
      return why = "écriture du paquet impossible", false;
    offset += static_cast<uint64_t>(read);
  }
  return true;
}

}  // namespace

Rebuild rebuildPackage(const ZchunkForm& form, const std::string& sourcePath, const std::string& targetPath,
                       const std::string& packagePath, const RangeFetch& fetch, const FetchProgress& progress) {
  quietLibrary();
  Rebuild rebuild;
  const platform::FileDescriptor fd(platform::openZoneFile(targetPath, platform::ZoneAccess::Update));
  if (!fd.valid()) return rebuild.why = "fichier zchunk impossible à ouvrir", rebuild;
  const RangeWriter write = [&fd](uint64_t offset, const char* data, size_t size) {
    return platform::writeZoneFileAt(fd.get(), offset, data, size);
  };
  if (form.headerSize == 0) return rebuild.why = "en-tête zchunk vide dans l'index", rebuild;
  ++rebuild.requests;
  rebuild.fetched += form.headerSize;
  if (!fetch({{0, form.headerSize - 1}}, write, rebuild.why)) return rebuild;
  Context target = readTarget(form, fd.get(), rebuild.why);
  if (!target) return rebuild;
  // Chunks a stopped rebuild fetched are in the file already.
  if (zck_find_valid_chunks(target.get()) == 0)
    return rebuild.why = failure(target.get(), "fichier zchunk illisible"), rebuild;
  zck_reset_failed_chunks(target.get());
  const platform::FileDescriptor sourceFd(
      sourcePath.empty() ? -1 : platform::openZoneFile(sourcePath, platform::ZoneAccess::Read));
  if (Context source = readSource(sourceFd)) {
    const uint64_t before = totalSize(missingChunks(target.get()));
    if (!zck_copy_chunks(source.get(), target.get()))
      return rebuild.why = failure(target.get(), "copie des blocs de la source impossible"), rebuild;
    rebuild.reused = before - totalSize(missingChunks(target.get()));
  }
  const std::vector<ByteRange> missing = mergedRanges(missingChunks(target.get()));
  const uint64_t planned = rebuild.fetched + totalSize(missing);
  for (const std::vector<ByteRange>& request : requestsOf(missing)) {
    ++rebuild.requests;
    rebuild.fetched += totalSize(request);
    if (!fetch(request, write, rebuild.why)) return rebuild;
    if (progress) progress(rebuild.fetched, planned);
  }
  if (zck_find_valid_chunks(target.get()) != 1 || zck_missing_chunks(target.get()) != 0)
    return rebuild.why = "bloc zchunk invalide après téléchargement", rebuild;
  target.reset();
  rebuild.done = decompress(form, targetPath, packagePath, rebuild.why);
  return rebuild;
}

}  // namespace ondravel::delta

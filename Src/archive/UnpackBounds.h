#pragma once
// The bounds an unpacking is held to before it writes anything: what an archive declares it
// unpacks to, and what the 7-Zip engine's decoders would allocate for it. Each refusal logs one
// line, under the caller's operation, that names the bound.
#include <cstdint>
#include <string>

#include "config/CInterConfiguration.h"
#include "platform/FreeSpace.h"

namespace unpackbounds {

// The bounds of one unpacking, as the configuration holds them.
struct Limits {
  // [Config] MAX_UNPACKED_MB; 0 (or less) for no bound beyond the free space.
  int64_t maxUnpackedMb = 0;
  // [Config] SEVENZIP_MAX_DICTIONARY_MB.
  int64_t sevenZipMaxDictionaryMb = CInterConfiguration::kDefaultSevenZipMaxDictionaryMb;
};

// True when declaredBytes fits limits.maxUnpackedMb (when set) and the free space of the file
// system that holds destination, less a margin (kMarginBytes and 1/kMarginShare of the size) for
// directories, blocks and the log. A file system that cannot be asked bounds nothing: the
// unpacking then fails at its first write that finds no room.
bool admitsUnpackedSize(uint64_t declaredBytes, const std::string& destination, const Limits& limits,
                        const char* operation);
// limits.sevenZipMaxDictionaryMb in bytes: the largest dictionary a coder may declare, and the
// memory the engine's decoders may hold for one archive.
uint64_t sevenZipMemoryBytes(const Limits& limits);
// True when a coder's dictionary fits limits.sevenZipMaxDictionaryMb; methods is the method text
// that declared it, for the log.
bool admitsDictionary(uint64_t dictionaryBytes, const std::string& methods, const Limits& limits,
                      const char* operation);
// The largest dictionary in a method text as the 7-Zip engine reports an item's coders, one
// coder per word: "LZMA2:24" (2^24 bytes), "LZMA:384m", "BCJ LZMA:3k", a PPMd model's memory
// ("PPMD:o6:mem24", "PPMD:o32:mem192m"). 0 when no coder declares one; a text too large for 64
// bits gives the largest value.
uint64_t declaredDictionary(const std::string& methods);

inline constexpr uint64_t kMarginBytes = platform::kReservedBytes;
inline constexpr uint64_t kMarginShare = 16;

}  // namespace unpackbounds

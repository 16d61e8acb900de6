#pragma once
// A package rebuilt from its zchunk file (the publisher's --delta) without fetching all of it:
// the header is fetched first and checked against the index (its length and the SHA-256 that
// zchunk records for it), the chunks that the source, the zchunk file of an earlier version, holds
// too are copied from it (libzck compares the chunks' digests), the others are fetched by byte
// ranges into the same file, every chunk's digest and the data's digest are checked, and the file
// is decompressed into the package. The zchunk file being rebuilt is written in place as its bytes
// come: a stop leaves the chunks fetched so far, which the next rebuild finds valid and keeps.
// Memory stays bounded: every byte goes through buffers of kCopyBlock bytes.
//
// The source must be a zchunk file, not the package itself: libzck matches chunks of two zchunk
// files by their digests. Once a rebuild succeeds, the rebuilt file is the next one's source.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "delta/RangePlan.h"

namespace ondravel::delta {

inline constexpr size_t kCopyBlock = size_t{256} * 1024;

// What the index says of a version's zchunk file (its `zchunk` line).
struct ZchunkForm {
  std::string name;  // its path below the server's base, or its file name in a local source
  uint64_t size = 0;
  uint64_t headerSize = 0;
  std::string headerDigest;  // 64 lowercase hexadecimal digits
};

// Where fetched bytes go: written at their offsets of the zchunk file being rebuilt; false when
// the file refuses them.
using RangeWriter = std::function<bool(uint64_t offset, const char* data, size_t size)>;
// Fetches the ranges of the zchunk file in one request, each byte handed to the writer at its
// offset; false, with why, when the request fails or its answer is not those ranges.
using RangeFetch =
    std::function<bool(const std::vector<ByteRange>& ranges, const RangeWriter& write, std::string& why)>;

// Told after each request: the bytes fetched so far, and those the rebuild fetches in all (known
// once the header came and the source's chunks were found).
using FetchProgress = std::function<void(uint64_t fetched, uint64_t planned)>;

struct Rebuild {
  bool done = false;
  std::string why;        // when not done: the reason, for the fallback's log line
  uint64_t fetched = 0;   // bytes of the zchunk file asked for, its header included
  uint32_t requests = 0;  // range requests made, the header's included
  uint64_t reused = 0;    // bytes of chunks copied from the source
};

// Rebuilds into packagePath the package of form, through the zchunk file at targetPath (kept
// as it is when the rebuild fails: its valid chunks serve the next attempt), from the chunks of the
// source at sourcePath (none when it cannot be read: every chunk is fetched); progress, when given,
// hears of each request's bytes.
Rebuild rebuildPackage(const ZchunkForm& form, const std::string& sourcePath, const std::string& targetPath,
                       const std::string& packagePath, const RangeFetch& fetch, const FetchProgress& progress = {});

}  // namespace ondravel::delta

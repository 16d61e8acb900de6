#pragma once
// A ZIP archive opened for minizip over a file read at offsets (platform/PositionalFile.h)
// instead of a C stream: minizip places every read it makes with a seek, which a stream turns
// into a system call each time; here a read at an offset needs none. Reads that go on where the
// previous one ended are served from a window of kReadWindow bytes, so that an entry's data comes
// in large reads; a read elsewhere (the central directory, a local header) reads only what it asks.
// Each archive handle has its own file and window: handles over one file serve separate threads.
#include <cstddef>
#include <memory>
#include <string>

namespace ziparchive {

struct Closer {
  void operator()(void* archive) const;
};
// minizip's unzFile, closed with its file.
using Archive = std::unique_ptr<void, Closer>;

// Null when the file cannot be opened or holds no ZIP directory that minizip reads.
Archive open(const std::string& path);

inline constexpr size_t kReadWindow = size_t{256} * 1024;

}  // namespace ziparchive

#pragma once
// Bytes of a file, first to last, both included (as a Range field writes them): what a chunk
// delta fetches of a zchunk file, and what the transport asks for and receives.
#include <cstdint>

namespace ondravel {

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;

  uint64_t size() const { return last - first + 1; }
  bool operator==(const ByteRange& other) const { return first == other.first && last == other.last; }
};

}  // namespace ondravel

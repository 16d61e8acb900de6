#pragma once
// What sees the bytes an answer file holds, as they go to it: a caller's hashes, computed while
// the entity arrives instead of by reading the file again. The transport knows nothing of what
// is computed; it only says which bytes the file holds.
#include <cstddef>
#include <cstdint>

class ByteObserver {
 public:
  virtual ~ByteObserver() = default;
  // The bytes observed since the start or the last restart.
  virtual int64_t observed() const = 0;
  // The next bytes of the file, in their order.
  virtual void observe(const char* bytes, size_t count) = 0;
  // The file is written again from its start: every byte observed so far is forgotten.
  virtual void restart() = 0;
};

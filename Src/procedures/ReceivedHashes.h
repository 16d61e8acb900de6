#pragma once
// The hashes of a version's package, computed as its parts arrive (the transport's ByteObserver
// of each part's file): each part's size and SHA-256 for the release index, and the package's
// (its parts joined in their order) size, SHA-256 and BLAKE2b-512 for the index and the
// signature. The parts and the package are then checked without being read again. Only what is
// checked is computed, on a thread of its own: the bytes observed are handed to it in blocks of
// kBlock bytes (at most kQueued of them waiting), so that hashing goes on beside the receives
// instead of between them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/ByteObserver.h"
#include "releaseindex/ReleaseIndex.h"
#include "signature/Blake2b.h"
#include "signature/Sha256.h"

namespace ondravel::procedures {

class ReceivedHashes : public ByteObserver {
 public:
  static constexpr size_t kBlock = size_t{256} * 1024;
  static constexpr size_t kQueued = 4;

  // digests: the index's sizes and SHA-256 are checked; signature: the package's BLAKE2b-512 is.
  // With neither, nothing is computed and the hashes are not usable.
  ReceivedHashes(bool digests, bool signature);
  // Waits for the hashing thread to end (what it still had is dropped).
  ~ReceivedHashes() override;
  ReceivedHashes(const ReceivedHashes&) = delete;
  ReceivedHashes& operator=(const ReceivedHashes&) = delete;

  // The package's bytes so far (the parts an earlier run joined), read once from its file; when
  // they cannot be read, the hashes are no longer usable.
  void startFrom(const std::string& packagePath);
  // Whether the hashes are those of the package's bytes: false when nothing is computed, or once
  // its start could not be read.
  bool usable() const { return m_usable; }
  // The next part begins: what is observed is that part, after the package's bytes so far.
  void beginPart();

  int64_t observed() const override { return m_partSize; }
  void observe(const char* bytes, size_t count) override;
  // The part is written again: the package goes back to where the part began.
  void restart() override;

  // The size and SHA-256 of the part observed, of the package so far (once every byte observed
  // is hashed).
  releaseindex::Measure part();
  releaseindex::Measure package();
  // The package's BLAKE2b-512 so far.
  signature::Blake2bDigest packageHash();

 private:
  // The package's hashes at a point of its bytes.
  struct PackageState {
    int64_t size = 0;
    signature::Sha256 digest;
    signature::Blake2b hash;
  };
  // What the hashing thread does, in the order handed over.
  struct Work {
    enum class Kind { Bytes, BeginPart, Restart } kind;
    std::vector<char> bytes;
  };
  void handOver(Work work);
  // The bytes observed and not yet handed over, handed over.
  void handOverBlock();
  // Waits until the hashing thread has done everything handed over.
  void drain();
  void hashInTurn();
  void apply(const Work& work);
  void add(PackageState& state, const char* bytes, size_t count) const;

  bool m_digests;
  bool m_signature;
  bool m_usable;
  int64_t m_partSize = 0;     // the part's bytes observed (the observing thread's)
  std::vector<char> m_block;  // observed, not yet handed over
  // The hashing thread's, read once drained.
  PackageState m_package;
  PackageState m_partStart;  // m_package where the part began
  int64_t m_partHashed = 0;
  signature::Sha256 m_partDigest;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Work> m_queue;
  size_t m_pending = 0;  // handed over and not yet done
  bool m_closing = false;
  std::thread m_thread;
};

}  // namespace ondravel::procedures

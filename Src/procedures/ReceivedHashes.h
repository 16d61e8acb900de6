#pragma once
// The hashes of a version's package, computed as its parts arrive (the transport's ByteObserver
// of each part's file): each part's size and SHA-256 for the release index, and the package's
// (its parts joined in their order) size, SHA-256 and BLAKE2b-512 for the index and the
// signature. The parts and the package are then checked without being read again. Only what is
// checked is computed.
#include <cstdint>
#include <string>

#include "http/ByteObserver.h"
#include "releaseindex/ReleaseIndex.h"
#include "signature/Blake2b.h"
#include "signature/Sha256.h"

namespace ondravel::procedures {

class ReceivedHashes : public ByteObserver {
 public:
  // digests: the index's sizes and SHA-256 are checked; signature: the package's BLAKE2b-512 is.
  // With neither, nothing is computed and the hashes are not usable.
  ReceivedHashes(bool digests, bool signature)
      : m_digests(digests), m_signature(signature), m_usable(digests || signature) {}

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

  // The size and SHA-256 of the part observed, of the package so far.
  releaseindex::Measure part() const;
  releaseindex::Measure package() const;
  // The package's BLAKE2b-512 so far.
  signature::Blake2bDigest packageHash() const;

 private:
  // The package's hashes at a point of its bytes.
  struct PackageState {
    int64_t size = 0;
    signature::Sha256 digest;
    signature::Blake2b hash;
  };
  void add(PackageState& state, const char* bytes, size_t count) const;

  bool m_digests;
  bool m_signature;
  bool m_usable;
  PackageState m_package;
  PackageState m_partStart;  // m_package where the part began
  int64_t m_partSize = 0;
  signature::Sha256 m_partDigest;
};

}  // namespace ondravel::procedures

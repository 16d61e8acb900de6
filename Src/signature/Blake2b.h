#pragma once
// BLAKE2b-512, the hash a prehashed minisign signature signs (libsodium's crypto_generichash of
// the whole package, with no key), computed piece by piece as the package's bytes pass.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace signature {

using Blake2bDigest = std::array<uint8_t, 64>;

// An incremental hasher: the bytes given to update, in their order, then finish.
class Blake2b {
 public:
  Blake2b();
  ~Blake2b();
  // A copy goes on from the same bytes: a hasher kept at a point to come back to.
  Blake2b(const Blake2b& other);
  Blake2b& operator=(const Blake2b& other);

  void update(const void* data, size_t size);
  // The hash of every byte given since the hasher was made or last finished; it then starts
  // again from nothing.
  Blake2bDigest finish();

 private:
  struct State;  // the library's state, kept out of this header
  std::unique_ptr<State> m_state;
};

}  // namespace signature

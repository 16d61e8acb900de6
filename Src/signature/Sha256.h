#pragma once
// SHA-256, the digest of every answer, package and part that a release index names: at once for
// bytes held in memory, or piece by piece for a file of any size, in bounded memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace signature {

using Sha256Digest = std::array<uint8_t, 32>;

// An incremental hasher: the bytes given to update, in their order, then finish.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  // A copy goes on from the same bytes: a hasher kept at a point to come back to.
  Sha256(const Sha256& other);
  Sha256& operator=(const Sha256& other);

  void update(const void* data, size_t size);
  // The digest of every byte given since the hasher was made or last finished; it then starts
  // again from nothing.
  Sha256Digest finish();

 private:
  struct State;  // the library's state, kept out of this header
  std::unique_ptr<State> m_state;
};

// The digest of the bytes, in one call.
Sha256Digest sha256(const std::string& bytes);
// The digest in 64 lowercase hexadecimal digits, as the release index writes it.
std::string digestText(const Sha256Digest& digest);
// The digest of exactly that form; nothing for any other text (upper-case digits included).
std::optional<Sha256Digest> parseDigestText(const std::string& text);

}  // namespace signature

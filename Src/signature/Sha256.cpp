/*
 * Computes SHA-256 with libsodium, in one call or piece by piece, and converts digests to and from
 * hexadecimal text. The incremental hasher holds the library's state behind a pointer; the
 * constructor and finish both leave it initialised, so update may follow either.
 */
#include "signature/Sha256.h"

#include <sodium.h>

namespace signature {

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

// SHA-256 is plain portable code in libsodium: unlike the signatures, it needs no startSodium().
struct Sha256::State {
  crypto_hash_sha256_state sodium;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) { crypto_hash_sha256_init(&m_state->sodium); }

Sha256::~Sha256() = default;

// Copies the state itself, not the pointer: the two hashers then advance independently.
Sha256::Sha256(const Sha256& other) : m_state(std::make_unique<State>(*other.m_state)) {}

Sha256& Sha256::operator=(const Sha256& other) {
  *m_state = *other.m_state;
  return *this;
}

void Sha256::update(const void* data, size_t size) {
  crypto_hash_sha256_update(&m_state->sodium, static_cast<const unsigned char*>(data), size);
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  crypto_hash_sha256_final(&m_state->sodium, digest.data());
  // A finalised state must not be fed again, so it is initialised anew for the next update.
  crypto_hash_sha256_init(&m_state->sodium);
  return digest;
}

Sha256Digest sha256(const std::string& bytes) {
  Sha256Digest digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

std::string digestText(const Sha256Digest& digest) {
  std::string text;
  for (const uint8_t byte : digest) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  return text;
}

std::optional<Sha256Digest> parseDigestText(const std::string& text) {
  Sha256Digest digest{};
  // Checked first, so that index 2 * i + 1 below stays inside the text.
  if (text.size() != 2 * digest.size()) return std::nullopt;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "a3", high is 10 and low is 3: 10 << 4 | 3 gives 163.
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digest;
}

}  // namespace signature

/*
 * Starts libsodium and wraps its Base64 decoder in a strict, exact-length form.
 */
#include "signature/Sodium.h"

#include <sodium.h>

namespace signature {

bool startSodium() {
  // sodium_init is idempotent and safe from several threads; 1 means it ran before.
  static const bool started = sodium_init() >= 0;
  return started;
}

bool decodeBase64(const std::string& text, size_t size, std::vector<uint8_t>& bytes) {
  // The encoded length counts a terminating NUL, hence the minus one: 42 bytes need 56 characters.
  if (text.size() != sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL) - 1) return false;
  std::vector<uint8_t> decoded(size);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  if (length != size || end != text.data() + text.size()) return false;
  // Assigned only on success, so a failed call leaves the caller's vector unchanged.
  bytes = std::move(decoded);
  return true;
}

}  // namespace signature

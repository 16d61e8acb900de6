#include "hostkit/Base64.h"

namespace ondravel::hostkit {

namespace {

constexpr int kNoDigit = -1;
constexpr int kBitsPerDigit = 6;
constexpr int kBitsPerByte = 8;

int digitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kNoDigit;
}

// The padding of `size` bytes: one '=' for each byte the last group of three lacks.
size_t paddingOf(size_t size) { return (3 - size % 3) % 3; }

}  // namespace

bool decodeBase64(const std::string& text, size_t size, std::vector<uint8_t>& bytes) {
  if (text.size() != (size + 2) / 3 * 4) return false;
  const size_t digits = text.size() - paddingOf(size);
  if (text.find_first_not_of('=', digits) != std::string::npos) return false;
  std::vector<uint8_t> decoded;
  decoded.reserve(size);
  uint32_t pending = 0;  // the bits read and not yet a byte, at most 13 of them
  int pendingBits = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int value = digitValue(text[i]);
    if (value == kNoDigit) return false;
    pending = (pending << kBitsPerDigit) | static_cast<uint32_t>(value);
    pendingBits += kBitsPerDigit;
    if (pendingBits >= kBitsPerByte) {
      pendingBits -= kBitsPerByte;
      decoded.push_back(static_cast<uint8_t>(pending >> pendingBits));
      pending &= (1u << pendingBits) - 1u;
    }
  }
  // The bits past the last byte are zero in the one canonical text of the bytes.
  if (pending != 0 || decoded.size() != size) return false;
  bytes = std::move(decoded);
  return true;
}

}  // namespace ondravel::hostkit

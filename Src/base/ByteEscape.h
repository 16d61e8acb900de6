#pragma once
// Bytes written as a prefix and two upper-case hexadecimal digits: the log's \xNN, a URL's %XX.
#include <string>

// The value of a hexadecimal digit (either case); -1 for any other character.
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text with every byte that kept(byte) refuses written as prefix and its two hexadecimal digits.
template <typename Kept>
std::string byteEscaped(const std::string& text, const char* prefix, Kept kept) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept(byte)) {
      escaped += c;
    } else {
      escaped += prefix;
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    }
  }
  return escaped;
}

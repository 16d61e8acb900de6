#include "base/Log.h"

namespace logmsg {

std::string ordinary(const char* operation, const std::string& text) {
  return std::string("[") + operation + "]: " + text;
}

std::string report(const char* sourceFile, int line, const char* operation, const std::string& text) {
  return std::string("[") + sourceFile + " (" + std::to_string(line) + ") " + operation + "]: " + text;
}

std::string entry(const char* operation) { return ordinary(operation, std::string("<-- ") + operation); }

std::string escaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      safe += c;
    } else {
      safe += "\\x";
      safe += kHex[byte >> 4];
      safe += kHex[byte & 0xF];
    }
  }
  return safe;
}

}  // namespace logmsg

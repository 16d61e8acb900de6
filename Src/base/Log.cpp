/*
 * Builds log texts by plain concatenation; entry goes through ordinary, so an entry trace names
 * its operation twice.
 */
#include "base/Log.h"

#include "base/ByteEscape.h"

namespace logmsg {

std::string ordinary(const char* operation, const std::string& text) {
  return std::string("[") + operation + "]: " + text;
}

std::string report(const char* sourceFile, int line, const char* operation, const std::string& text) {
  return std::string("[") + sourceFile + " (" + std::to_string(line) + ") " + operation + "]: " + text;
}

std::string entry(const char* operation) { return ordinary(operation, std::string("<-- ") + operation); }

std::string escaped(const std::string& text) {
  // The byte is unsigned, so 0xC3 is tested as 195, not as a negative number.
  return byteEscaped(text, "\\x", [](unsigned char byte) { return byte >= 0x20 && byte != 0x7F; });
}

}  // namespace logmsg

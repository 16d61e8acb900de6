/*
 * Fills a string from a linear congruential generator, taking bits 16 to 23 of each state because
 * the low bits repeat with short periods.
 */
#include "support/UnevenBytes.h"

namespace testsupport {

std::string unevenBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

}  // namespace testsupport

/*
 * Holds both address families in one 16-byte array and converts to and from text with inet_pton
 * and inet_ntop.
 */
#include "platform/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace platform {

IpAddress IpAddress::v4(uint32_t networkOrder) {
  IpAddress address;
  // Only the first 4 bytes are filled; the other 12 stay zero, which operator== relies on since it
  // compares all 16.
  std::memcpy(address.m_bytes.data(), &networkOrder, sizeof networkOrder);
  return address;
}

IpAddress IpAddress::v6(const std::array<uint8_t, 16>& bytes) {
  IpAddress address;
  address.m_family = Family::V6;
  address.m_bytes = bytes;
  return address;
}

bool IpAddress::parse(const std::string& text, IpAddress& address) {
  IpAddress parsed;
  if (::inet_pton(AF_INET, text.c_str(), parsed.m_bytes.data()) != 1) {
    parsed.m_family = Family::V6;
    if (::inet_pton(AF_INET6, text.c_str(), parsed.m_bytes.data()) != 1) return false;
  }
  // Assigned only after a successful parse, so a failure leaves the caller's address untouched.
  address = parsed;
  return true;
}

std::string IpAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(m_family == Family::V4 ? AF_INET : AF_INET6, m_bytes.data(), buffer, sizeof buffer);
  return buffer;
}

}  // namespace platform

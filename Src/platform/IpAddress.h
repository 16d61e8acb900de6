#pragma once
// An IPv4 or IPv6 address without a port, as the sockets connect to it and the resolver gives it.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

class IpAddress {
 public:
  enum class Family { V4, V6 };

  // 0.0.0.0
  IpAddress() = default;
  // An IPv4 address in network byte order (as parseDottedAddress gives it).
  static IpAddress v4(uint32_t networkOrder);
  // From 16 bytes in network order.
  static IpAddress v6(const std::array<uint8_t, 16>& bytes);
  // Strict dotted IPv4 text ("a.b.c.d") or IPv6 text (RFC 4291, "::1", "2001:db8::7"), without
  // brackets, zone or prefix length; false for anything else (a name included).
  static bool parse(const std::string& text, IpAddress& address);

  Family family() const { return m_family; }
  // The 4 (IPv4) or 16 (IPv6) bytes, network order.
  const uint8_t* bytes() const { return m_bytes.data(); }
  // The address as text in its canonical form ("127.0.0.1", "::1"), for log lines.
  std::string text() const;

  bool operator==(const IpAddress& other) const { return m_family == other.m_family && m_bytes == other.m_bytes; }
  bool operator!=(const IpAddress& other) const { return !(*this == other); }

 private:
  Family m_family = Family::V4;
  std::array<uint8_t, 16> m_bytes{};
};

}  // namespace platform

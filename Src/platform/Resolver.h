#pragma once
// Name resolution for the sockets, replaceable so that tests answer lookups themselves and no
// query ever leaves the machine. Results are Windows socket error numbers (0 = success).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IpAddress.h"

namespace platform {

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Every address of the name, IPv6 and IPv4, in the order to try them, into addresses (never
  // empty on success). 11001 unknown name, 11004 a name without address, 11002 try again, 11003
  // non-recoverable.
  virtual int32_t lookupHost(const std::string& name, std::vector<IpAddress>& addresses) = 0;
};

// getaddrinfo for either family, in its order (RFC 6724: the system's preferred address first);
// IPv6 addresses only when the system has an IPv6 address of its own, and the same for IPv4.
Resolver& systemResolver();
// Installs the resolver every lookup goes through; nullptr puts the system's back. Returns the
// previous one (nullptr when it was the system's).
Resolver* setResolver(Resolver* resolver);

// Through the installed resolver; a failure is also the thread's last socket error.
int32_t lookupHost(const std::string& name, std::vector<IpAddress>& addresses);

}  // namespace platform

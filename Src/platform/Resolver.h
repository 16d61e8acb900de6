#pragma once
// Name resolution for the sockets, replaceable so that tests answer lookups themselves and no
// query ever leaves the machine. Results are Windows socket error numbers (0 = success).
#include <cstdint>
#include <string>

namespace platform {

class Resolver {
 public:
  virtual ~Resolver() = default;
  // First IPv4 address of the name, in network byte order. 11001 unknown name, 11004 a name
  // without IPv4 address, 11002 try again, 11003 non-recoverable.
  virtual int32_t lookupHost(const std::string& name, uint32_t& address) = 0;
};

// getaddrinfo, IPv4 only.
Resolver& systemResolver();
// Installs the resolver every lookup goes through; nullptr puts the system's back. Returns the
// previous one (nullptr when it was the system's).
Resolver* setResolver(Resolver* resolver);

// Through the installed resolver; a failure is also the thread's last socket error.
int32_t lookupHost(const std::string& name, uint32_t& address);

}  // namespace platform

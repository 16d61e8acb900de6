#include "platform/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/Socket.h"

namespace platform {

namespace {

// A resolver result -> Windows number; unknown results become 10022 with the result logged.
int32_t failWithResolverResult(int result) {
  int32_t number = kWsaEinval;
  std::string detail;
  switch (result) {
    case EAI_NONAME: number = kWsaHostNotFound; break;
    case EAI_AGAIN: number = kWsaTryAgain; break;
    case EAI_FAIL: number = kWsaNoRecovery; break;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: number = kWsaNoData; break;
    case EAI_MEMORY: number = kWsaEnobufs; break;
    case EAI_SYSTEM: {
      const int errnoValue = errno;
      number = socketErrorFromErrno(errnoValue);
      // EINVAL owns 10022, so only a different errno that ended there needs naming.
      if (number == kWsaEinval && errnoValue != EINVAL) detail = " (errno " + std::to_string(errnoValue) + ")";
      break;
    }
    default: detail = " (getaddrinfo " + std::to_string(result) + ")"; break;
  }
  setLastSocketError(number, detail);
  return number;
}

// The address of a getaddrinfo entry; false for a family other than IPv4 and IPv6.
bool entryAddress(const addrinfo& entry, IpAddress& address) {
  if (entry.ai_family == AF_INET) {
    address = IpAddress::v4(reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr.s_addr);
    return true;
  }
  if (entry.ai_family != AF_INET6) return false;
  std::array<uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr, bytes.size());
  address = IpAddress::v6(bytes);
  return true;
}

class SystemResolver : public Resolver {
 public:
  int32_t lookupHost(const std::string& name, std::vector<IpAddress>& addresses) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0) return failWithResolverResult(result);
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    addresses.clear();
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
      IpAddress address;
      if (entryAddress(*entry, address) && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
        addresses.push_back(address);
    }
    return addresses.empty() ? failWithResolverResult(EAI_NODATA) : 0;
  }
};

// Not owned: an installed resolver must outlive every lookup that may still be using it.
std::atomic<Resolver*> g_installed{nullptr};

Resolver& current() {
  // Pairs with the exchange in setResolver, so a thread that sees the pointer also sees what was
  // written to the resolver before it was installed.
  Resolver* installed = g_installed.load(std::memory_order_acquire);
  return installed ? *installed : systemResolver();
}

// The thread's last error matches the result whatever the resolver did with it.
int32_t recorded(int32_t result) {
  // A number that already matches is left alone, because setting it again would erase the detail
  // stored with it.
  if (result != 0 && getLastSocketError() != result) setLastSocketError(result);
  return result;
}

}  // namespace

Resolver& systemResolver() {
  static SystemResolver resolver;
  return resolver;
}

Resolver* setResolver(Resolver* resolver) { return g_installed.exchange(resolver, std::memory_order_acq_rel); }

int32_t lookupHost(const std::string& name, std::vector<IpAddress>& addresses) {
  setLastSocketError(0);
  addresses.clear();
  const int32_t result = recorded(current().lookupHost(name, addresses));
  // A resolver that answers success with no address has found none.
  return result == 0 && addresses.empty() ? recorded(kWsaNoData) : result;
}

}  // namespace platform

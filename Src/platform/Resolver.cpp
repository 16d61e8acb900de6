#include "platform/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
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
      if (number == kWsaEinval && errnoValue != EINVAL) detail = " (errno " + std::to_string(errnoValue) + ")";
      break;
    }
    default: detail = " (getaddrinfo " + std::to_string(result) + ")"; break;
  }
  setLastSocketError(number, detail);
  return number;
}

class SystemResolver : public Resolver {
 public:
  int32_t lookupHost(const std::string& name, uint32_t& address) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0) return failWithResolverResult(result);
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
      if (entry->ai_family == AF_INET) {
        address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        return 0;
      }
    }
    return failWithResolverResult(EAI_NODATA);
  }
};

std::atomic<Resolver*> g_installed{nullptr};

Resolver& current() {
  Resolver* installed = g_installed.load(std::memory_order_acquire);
  return installed ? *installed : systemResolver();
}

// The thread's last error matches the result whatever the resolver did with it.
int32_t recorded(int32_t result) {
  if (result != 0 && getLastSocketError() != result) setLastSocketError(result);
  return result;
}

}  // namespace

Resolver& systemResolver() {
  static SystemResolver resolver;
  return resolver;
}

Resolver* setResolver(Resolver* resolver) { return g_installed.exchange(resolver, std::memory_order_acq_rel); }

int32_t lookupHost(const std::string& name, uint32_t& address) {
  setLastSocketError(0);
  return recorded(current().lookupHost(name, address));
}

}  // namespace platform

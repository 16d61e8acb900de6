#pragma once
// A name resolver that answers from tables, installed for the object's lifetime, so that no
// test sends a DNS query. Unknown names give 11001.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Resolver.h"

namespace testsupport {

class FakeResolver : public platform::Resolver {
 public:
  FakeResolver();
  ~FakeResolver() override;
  FakeResolver(const FakeResolver&) = delete;
  FakeResolver& operator=(const FakeResolver&) = delete;

  // name -> one more address (dotted IPv4 or IPv6 text), given after those added before it
  void addHost(const std::string& name, const std::string& address);
  // name -> Windows error number of its lookup (11004 a name without address, ...)
  void failHost(const std::string& name, int32_t error);
  size_t lookupCount() const;

  int32_t lookupHost(const std::string& name, std::vector<platform::IpAddress>& addresses) override;

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::vector<platform::IpAddress>> m_hosts;
  std::map<std::string, int32_t> m_hostErrors;
  size_t m_lookups = 0;
  platform::Resolver* m_previous;
};

}  // namespace testsupport

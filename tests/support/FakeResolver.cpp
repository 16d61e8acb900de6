/*
 * Takes the place of the installed resolver and answers lookups from two tables under one mutex,
 * so that a test can add hosts while other threads resolve.
 */
#include "support/FakeResolver.h"

#include <stdexcept>

#include "platform/Socket.h"

namespace testsupport {

namespace {

platform::IpAddress parsed(const std::string& text) {
  platform::IpAddress address;
  if (!platform::IpAddress::parse(text, address)) throw std::invalid_argument(text);
  return address;
}

}  // namespace

// m_previous is declared last, so the mutex and the tables are built before setResolver is handed
// this object.
FakeResolver::FakeResolver() : m_previous(platform::setResolver(this)) {}

// Puts back the resolver found at construction, so nested instances must end in reverse order.
FakeResolver::~FakeResolver() { platform::setResolver(m_previous); }

void FakeResolver::addHost(const std::string& name, const std::string& address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hosts[name].push_back(parsed(address));
}

void FakeResolver::failHost(const std::string& name, int32_t error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hostErrors[name] = error;
}

size_t FakeResolver::lookupCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lookups;
}

int32_t FakeResolver::lookupHost(const std::string& name, std::vector<platform::IpAddress>& addresses) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_lookups;
  // A failure set for a name wins over its addresses and leaves the output untouched; the lookup
  // has already been counted.
  if (auto error = m_hostErrors.find(name); error != m_hostErrors.end()) return error->second;
  auto host = m_hosts.find(name);
  if (host == m_hosts.end()) return platform::kWsaHostNotFound;
  addresses = host->second;
  return 0;
}

}  // namespace testsupport

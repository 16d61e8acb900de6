#pragma once
// One initialisation of the component, closed (closeOndravel) when the session ends.
#include <cstdint>
#include <string>
#include <vector>

#include "HostConfiguration.h"
#include "HostLibrary.h"
#include "ResultCodes.h"

struct OfferedVersion {
  std::string name, description;
  uint32_t kind = 0, blocking = 0, saved = 0;
};

class ComponentSession {
 public:
  // Initialises; throws HostError when the component cannot set up its directories.
  ComponentSession(HostLibrary& component, const HostConfiguration& configuration);
  ~ComponentSession();
  ComponentSession(const ComponentSession&) = delete;
  ComponentSession& operator=(const ComponentSession&) = delete;

  // The versions offered after the current one; throws HostError when the list cannot be had.
  std::vector<OfferedVersion> discover();
  ResultCodes codes();
  HostLibrary& component() { return m_component; }

 private:
  HostLibrary& m_component;
  const HostConfiguration& m_configuration;
};

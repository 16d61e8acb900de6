#include "ComponentSession.h"

#include "HostError.h"

namespace {
constexpr uint32_t kTextCapacity = 1024;
}

ComponentSession::ComponentSession(HostLibrary& component, const HostConfiguration& configuration)
    : m_component(component), m_configuration(configuration) {
  m_configuration.initialise(m_component);
  const ResultCodes initialised = codes();
  if (initialised.result != code::kResultSuccess) {
    m_component.closeOndravel();
    throw HostError("cannot initialise the component: " + explainResult(initialised.result));
  }
}

ComponentSession::~ComponentSession() { m_component.closeOndravel(); }

ResultCodes ComponentSession::codes() {
  ResultCodes codes;
  m_component.getResultOndravelEx(&codes.result, &codes.primary, &codes.secondary);
  return codes;
}

std::vector<OfferedVersion> ComponentSession::discover() {
  uint32_t count = 0;
  m_component.getVersionCount(&count);
  const ResultCodes discovered = codes();
  if (discovered.result != code::kResultSuccess) {
    const std::string localDir = m_configuration.value("LOCAL_DIR");
    const std::string source = localDir.empty() || localDir == "INTERNET"
                                   ? "from " + m_configuration.value("URL_LANCEMENT")
                                   : "from " + localDir + m_configuration.value("LOCAL_FILENAME");
    throw HostError("cannot get the version list " + source + ": " +
                    (discovered.primary < code::kNothingYet ? explainPrimary(discovered.primary, discovered.secondary)
                                                            : explainResult(discovered.result)));
  }
  std::vector<OfferedVersion> versions;
  for (uint32_t index = 0; index < count; ++index) {
    char name[kTextCapacity] = "", info[kTextCapacity] = "";
    OfferedVersion version;
    m_component.getVersionInfo(static_cast<int32_t>(index), name, sizeof name, info, sizeof info, &version.kind,
                               &version.blocking, &version.saved);
    version.name = name;
    version.description = info;
    versions.push_back(version);
  }
  return versions;
}

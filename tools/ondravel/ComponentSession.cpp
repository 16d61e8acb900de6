#include "ComponentSession.h"

#include <filesystem>

#include "HostError.h"
#include "ZoneAdvice.h"
#include "hostkit/LockHolder.h"
#include "hostkit/WorkingZones.h"

namespace {
constexpr uint32_t kTextCapacity = 1024;

// Why the initialisation failed, in one line: another process's lock on the working directory
// when there is one, a refused public key, else what to do about refused zones, else what the
// result code says.
std::string initialisationFailure(const HostConfiguration& configuration, const std::string& library, int32_t result) {
  const std::string extract = configuration.value("EXTRACT");
  const int64_t holder = result == code::kResultInitialisationFailed && !extract.empty()
                             ? ondravel::hostkit::lockHolder((std::filesystem::path(extract) / kWorkLock).string())
                             : 0;
  if (holder > 0)
    return "another process (pid " + std::to_string(holder) + ") works in " + extract +
           ": one process per working directory";
  if (result != code::kResultInitialisationFailed) return explainResult(result);
  const std::string keyRefused = HostConfiguration::keyRefusal();
  if (!keyRefused.empty()) return "the public key is refused: " + keyRefused;
  const std::string advice = zoneAdvice(configuration, library);
  return advice.empty() ? explainResult(result) : advice;
}
}  // namespace

ComponentSession::ComponentSession(HostLibrary& component, const HostConfiguration& configuration)
    : m_component(component), m_configuration(configuration) {
  m_configuration.initialise(m_component);
  const ResultCodes initialised = codes();
  if (initialised.result != code::kResultSuccess) {
    m_component.closeOndravel();
    throw HostError("cannot initialise the component: " +
                    initialisationFailure(m_configuration, m_component.path(), initialised.result));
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
    const std::string source = m_configuration.fromServer() ? "from " + m_configuration.value("URL_LANCEMENT")
                                                            : "from " + m_configuration.value("LOCAL_DIR") +
                                                                  m_configuration.value("LOCAL_FILENAME");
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

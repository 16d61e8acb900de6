#include "ComponentSession.h"

#include "HostError.h"
#include "config/TargetMark.h"
#include "config/WorkingZones.h"
#include "platform/FileLock.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/RealPath.h"
#include "platform/UserHome.h"

namespace {
constexpr uint32_t kTextCapacity = 1024;

// A target that holds one of these was refused for it: emptying it is no advice to give.
bool holdsAKeptDirectory(const std::string& target, const HostConfiguration& configuration,
                         const std::string& library) {
  std::vector<std::string> kept = {".", configuration.value("EXTRACT"), platform::executablePath(), library};
  if (!configuration.fromServer()) kept.push_back(configuration.value("LOCAL_DIR"));
  for (const std::string& directory : kept) {
    if (platform::isSameOrAncestor(target, platform::resolvedPath(directory))) return true;
  }
  return false;
}

// What to do about refused zones, when the settings show it; empty otherwise.
std::string zoneAdvice(const HostConfiguration& configuration, const std::string& library) {
  const std::string cible = configuration.value("CIBLE");
  for (const char* key : {"EXTRACT", "CIBLE"}) {
    const std::string path = configuration.value(key);
    if (!path.empty() && path[0] == '~')
      return std::string(key) + " " + path +
             " starts with ~, which only a shell turns into the home directory: " + "give the full path";
  }
  const std::string target = platform::resolvedPath(cible);
  const std::string home = platform::resolvedPath(platform::homeDirectory());
  if (!home.empty() && platform::isSameOrAncestor(target, home))
    return "CIBLE " + cible + " is the home directory or holds it, and the component empties CIBLE at every update: " +
           "choose a directory of its own for CIBLE";
  if (holdsAKeptDirectory(target, configuration, library) || !targetmark::holdsForeignEntries(cible))
    return std::string();
  return "CIBLE " + cible + " holds files that the component did not put there (it marks a directory of its own with " +
         kTargetMark + "), and it empties CIBLE at every update: empty it, or choose another directory for CIBLE";
}

// Why the initialisation failed, in one line: another process's lock on the working directory
// when there is one, a refused public key, else what to do about refused zones, else what the
// result code says.
std::string initialisationFailure(const HostConfiguration& configuration, const std::string& library, int32_t result) {
  const std::string extract = configuration.value("EXTRACT");
  const int64_t holder = result == code::kResultInitialisationFailed && !extract.empty()
                             ? platform::FileLock::holderOf(platform::childPath(extract, kWorkLock))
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

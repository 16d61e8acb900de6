/*
 * Checks the zones first, then creates the missing directories and marks the target last. Each
 * step returns at its first failure with one logged line, and directories created before that
 * failure stay in place.
 */
#include "manager/ZonePreparation.h"

#include "base/Log.h"
#include "config/TargetMark.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "manager/ZoneSafety.h"
#include "platform/LastError.h"
#include "platform/Paths.h"

namespace ondravel::manager {

namespace {

constexpr const char* kOperation = "CGestionMaj::setDirectories";

// The zone's line names its path and the system's reason, so that the user knows what to fix.
bool zoneNotCreated(const char* zone, const std::string& path) {
  // The reason is the system's last error, so this has to be called straight after the failed
  // creation. It returns false so that the caller can log and fail in one statement.
  OND_LOG_ERROR_REPORT(kOperation, std::string("Erreur setDirectories(), création ") + zone + " '" +
                                       logmsg::escaped(path) + "' : " + platform::lastErrorText());
  return false;
}

// True means refused. Ownership of the target is examined only once the paths themselves are
// accepted, so a single reason is logged.
bool zonesRefused(const ZoneSettings& zones) {
  std::string refused = zonesafety::refusal(zones.extract, zones.cible, zonesafety::keptDirectories(zones.localSource));
  if (refused.empty()) refused = zonesafety::ownershipRefusal(zones.cible, zones.flagFile);
  if (refused.empty()) return false;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur setDirectories(), zones refusées : " + refused);
  return true;
}

// Every run empties the target: it is marked as the component's own once it was found free.
bool targetMarked(const std::string& cible) {
  if (targetmark::mark(cible)) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur setDirectories(), marque " + std::string(kTargetMark) +
                                       " de Zone4 non écrite (erreur " + std::to_string(platform::getLastError()) +
                                       ")");
  return false;
}

}  // namespace

bool prepareZones(const ZoneSettings& zones) {
  if (zonesRefused(zones)) return false;
  if (!pathExists(zones.extract) && !makeDirectoryPath(zones.extract)) return zoneNotCreated("Zone1", zones.extract);
  const std::string majListe = platform::childPath(zones.extract, kMajListe);
  // One level is enough here, since the step before made sure that the working directory exists.
  if (!pathExists(majListe) && !makeDirectory(majListe)) return zoneNotCreated("Zone2", majListe);
  if (!pathExists(zones.cible) && !makeDirectoryPath(zones.cible)) return zoneNotCreated("Zone4", zones.cible);
  // An existing target is marked again on each initialisation, not just a new one.
  return targetMarked(zones.cible);
}

}  // namespace ondravel::manager

#include "procedures/PartBeginning.h"

#include <optional>
#include <utility>

#include "base/Log.h"
#include "base/StdioFile.h"
#include "platform/ZoneFile.h"

namespace ondravel::procedures {

namespace statefile = config::statefile;

namespace {
constexpr const char* kFileLoop = "CDownloadProc::traiteFichier";

int32_t fromTheFirstPart(const std::string& why) {
  OND_LOG_WARN(kFileLoop, "traiteFichier: " + why + ", la version reprend au premier fichier");
  return 1;
}
}  // namespace

bool PartBeginning::keep(const statefile::PartRecord& record) {
  m_saved = statefile::partBegins(m_start, record);
  return m_saved;
}

bool PartBeginning::ensure() { return m_saved || keep(statefile::partRecord()); }

int32_t PartBeginning::resumedPackage(const std::string& packagePath, int32_t resumeAt) {
  const std::optional<int64_t> recorded = statefile::recordedPackageLength();
  if (!recorded || resumeAt <= 1) return resumeAt;
  uint64_t held = 0;
  if (!platform::zoneFileSize(packagePath, held) || held < static_cast<uint64_t>(*recorded))
    return fromTheFirstPart("le paquet ne tient pas les " + std::to_string(*recorded) + " octets des parties jointes");
  if (held == static_cast<uint64_t>(*recorded)) return resumeAt;
  // A join cut short left part of the next part at the end: it goes, and that part is joined again.
  StdioFile package(platform::openZoneStream(packagePath, platform::ZoneAccess::Update));
  if (!package || !platform::resizeZoneStream(package.get(), static_cast<uint64_t>(*recorded)))
    return fromTheFirstPart("le paquet ne peut être ramené à " + std::to_string(*recorded) + " octets");
  OND_LOG_INFO(kFileLoop, "traiteFichier: paquet ramené de " + std::to_string(held) + " à " +
                              std::to_string(*recorded) + " octets, les parties jointes");
  return resumeAt;
}

}  // namespace ondravel::procedures

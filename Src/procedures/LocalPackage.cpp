#include "procedures/LocalPackage.h"

#include "base/Log.h"
#include "hostkit/Codes.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "platform/Paths.h"
#include "platform/RealPath.h"
#include "procedures/PackageName.h"
#include "procedures/PackageSignature.h"

namespace ondravel::procedures {

namespace {
constexpr const char* kOperation = "CDownloadProc::getFileListToDownload";
// A local copy moves the progress from 0 to this value; the unpacking takes it on to 100.
constexpr int32_t kCopyProgressShare = 70;

// dir + separator + name, adding the separator only when dir does not end with one.
std::string joined(const std::string& directory, const std::string& name) {
  if (!directory.empty() && platform::isPathSeparator(directory.back())) return directory + name;
  return platform::childPath(directory, name);
}

// A local package is copied as a part is fetched: it must leave the reserve free in the store.
bool storeHasRoom(const LocalPackage& package) {
  uint64_t size = 0;
  uint64_t room = 0;
  const std::string store = package.stored.substr(0, platform::lastSeparator(package.stored));
  // A source that is no regular file fails its copy, as it always has.
  if (!platform::regularFileSize(package.source, size) || platform::leavesReserve(store, size, room)) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur getFileListToDownload() -> place insuffisante dans '" +
                                       logmsg::escaped(store) + "' : " + std::to_string(size) + " octets à copier, " +
                                       std::to_string(room) + " octets libres (réserve de " +
                                       std::to_string(platform::kReservedBytes) + " octets)");
  return false;
}

// A link out of the local source could lead to a file that others may not read: it is never
// copied into the store, where they might (logged; the copy then fails).
bool staysInLocalSource(const std::string& source, const std::string& localDirectory) {
  if (platform::isSameOrAncestor(platform::resolvedPath(localDirectory), platform::resolvedPath(source))) return true;
  OND_LOG_ERROR_REPORT(kOperation, "Erreur getFileListToDownload() -> le paquet local '" + logmsg::escaped(source) +
                                       "' mène hors de '" + logmsg::escaped(localDirectory) + "' : refusé");
  return false;
}

// What the copy's progress routine reports to and asks.
struct Copy {
  CMajElement* element;
  const ondravel::base::DownloadRun& run;
};

platform::CopyProgress copyProgressRoutine(uint64_t totalSize, uint64_t transferred, void* userData) {
  const int32_t percent =
      totalSize == 0 ? 0
                     : static_cast<int32_t>(static_cast<double>(transferred) / static_cast<double>(totalSize) * 100.0);
  const auto* copy = static_cast<const Copy*>(userData);
  copy->element->setProgress(percent * kCopyProgressShare / 100);
  return copy->run.stopRequested() ? platform::CopyProgress::Cancel : platform::CopyProgress::Continue;
}
}  // namespace

LocalPackage localPackage(const Settings& settings, const CMajElement* element) {
  const std::string name = packageName(element->getFileName(), settings.extractMode);
  return {settings.localDirectory + name, storedPackagePath(settings.extract, name, joined)};
}

bool copyIntoStore(const LocalPackage& package, const std::string& localDirectory, CMajElement* element,
                   const ondravel::base::DownloadRun& run) {
  if (!storeHasRoom(package)) return false;
  Copy copy{element, run};
  if (!staysInLocalSource(package.source, localDirectory) ||
      !platform::copyFileWithProgress(package.source, package.stored, copyProgressRoutine, &copy)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur getFileListToDownload() -> pb copie");
    return false;
  }
  // The store is ours: a package copied from a read-only depot must stay deletable, or a damaged
  // one would be offered as stored, and fail, at every later run.
  platform::setReadOnly(package.stored, false);
  return true;
}

Outcome verifyInStore(const Settings& settings, const LocalPackage& package, const CMajElement* element,
                      const std::string& predecessor) {
  if (!packagesignature::enabled(settings)) return Outcome::success();
  const Outcome copied = packagesignature::copyLocal(package.source, package.stored, element, code::kVersionFailed);
  if (!copied.ok()) return copied;
  return packagesignature::verify(settings, package.stored, element, predecessor, code::kVersionFailed);
}

}  // namespace ondravel::procedures

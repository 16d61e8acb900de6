/*
 * Keeps at most one file lock per WorkLock object, and explains in the log why a lock could not be
 * taken.
 */
#include "manager/WorkLock.h"

#include <cstdint>

#include "base/Log.h"
#include "hostkit/WorkingZones.h"
#include "platform/LastError.h"
#include "platform/Paths.h"

namespace ondravel::manager {

namespace {
constexpr const char* kOperation = "CGestionMaj::initConfiguration";

// Must follow the failed acquire directly: the system's last error tells a lock held elsewhere
// from an unusable file, and another system call could replace it.
void logRefusal(const std::string& extract, const std::string& path, int64_t holder) {
  const uint32_t error = platform::getLastError();
  if (error != platform::kErrorSharingViolation) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur initConfiguration(), verrou '" + logmsg::escaped(path) +
                                         "' inutilisable (erreur " + std::to_string(error) + ")");
    return;
  }
  // A holder still at 0 means that no pid was found.
  const std::string who = holder > 0 ? "le processus " + std::to_string(holder) : "un autre processus";
  OND_LOG_ERROR_REPORT(kOperation, "Erreur initConfiguration(), répertoire de travail '" + logmsg::escaped(extract) +
                                       "' déjà utilisé par " + who + " (verrou " + kWorkLock + ")");
}
}  // namespace

bool WorkLock::holdFor(const std::string& extract) {
  const std::string path = platform::childPath(extract, kWorkLock);
  if (m_lock && m_lock->locks(path)) return true;
  // The former directory's lock goes first, so a failed acquire leaves neither directory locked.
  m_lock.reset();
  int64_t holder = 0;
  m_lock = platform::FileLock::acquire(path, holder);
  if (m_lock) return true;
  logRefusal(extract, path, holder);
  return false;
}

}  // namespace ondravel::manager

#pragma once
// One process per working directory: the lock on its kWorkLock (hostkit/WorkingZones.h), held
// until it is released (closeOndravel) or the process ends, however it ends.
#include <memory>
#include <string>

#include "platform/FileLock.h"

namespace ondravel::manager {

class WorkLock {
 public:
  // Holds the lock of the working directory extract: kept when it is held for that directory
  // already, however spelt; moved from another one. False, logged under
  // CGestionMaj::initConfiguration with the holder's pid, when another process holds it, or when
  // the lock file cannot be used; no lock is held then.
  bool holdFor(const std::string& extract);
  void release() { m_lock.reset(); }

 private:
  std::unique_ptr<platform::FileLock> m_lock;
};

}  // namespace ondravel::manager

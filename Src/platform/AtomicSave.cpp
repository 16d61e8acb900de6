#include "platform/AtomicSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/FileDescriptor.h"
#include "platform/FileIo.h"
#include "platform/LastError.h"
#include "platform/ZoneFile.h"

namespace platform {

namespace {

// The failure of a step after the temporary file was created: the file goes again.
bool abandonTemporary(const std::string& temporary) {
  const bool failed = failWithErrno();
  ::unlink(temporary.c_str());
  return failed;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& content) {
  // The name itself is the file: a link, a FIFO or an empty directory under it is a leftover.
  if (!clearLeftover(path)) return false;
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && isReadOnlyFile(st)) return failWith(kErrorAccessDenied);
  const std::string temporary = path + ".tmp";
  {
    FileDescriptor fd(openZoneFile(temporary, ZoneAccess::Write));
    if (!fd.valid()) return false;
    // The new content keeps the permission bits the file had.
    if ((exists && ::fchmod(fd.get(), st.st_mode & 0777) != 0) || !writeAll(fd.get(), content.data(), content.size()) ||
        ::fsync(fd.get()) != 0 || !fd.close()) {
      return abandonTemporary(temporary);
    }
  }
  // A rename replaces whatever lies at the name by then, never a file a link there leads to.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return abandonTemporary(temporary);
  syncDirectoryOf(path);
  return true;
}

}  // namespace platform

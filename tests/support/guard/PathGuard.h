#pragma once
// Confines the destructive file calls of the whole process (unlink, unlinkat, remove, rmdir, rename,
// renameat, renameat2, chmod, fchmodat) to one directory tree. A call on a path outside it
// fails with EACCES and the resolved path is recorded, so that a test of code that could delete
// outside its temporary directory cannot harm the machine even if that code regresses.
//
// Linked into a test executable (the ondravel_path_guard object library), the calls of every library
// of the process go through it; as a preloaded module (ondravel_path_guard_preload) it confines a
// child process. In both forms the environment can arm it at start-up: ONDRAVEL_GUARD_ROOT names the
// tree, ONDRAVEL_GUARD_LOG a file that receives one refused path per line. A sanitizer build's child
// needs ASAN_OPTIONS=verify_asan_link_order=0 to accept the preloaded module.
#include <sstream>
#include <string>
#include <vector>

#include "guard/PathGuardApi.h"

namespace pathguard {

// Refuses destructive calls outside root (resolved with realpath) from now on.
inline void confineTo(const std::string& root) { pathguard_confine(root.c_str()); }
// Lets every call through again.
inline void release() { pathguard_release(); }
// The resolved paths refused since the last confineTo, in order.
inline std::vector<std::string> refused() {
  std::string text(1 << 20, '\0');
  pathguard_refused(text.data(), text.size());
  std::vector<std::string> paths;
  std::istringstream lines(text.c_str());
  for (std::string line; std::getline(lines, line);) paths.push_back(line);
  return paths;
}

// Confines for its lifetime.
class Confinement {
 public:
  explicit Confinement(const std::string& root) { confineTo(root); }
  ~Confinement() { release(); }
  Confinement(const Confinement&) = delete;
  Confinement& operator=(const Confinement&) = delete;
};

}  // namespace pathguard

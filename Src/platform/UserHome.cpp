/*
 * Looks up the home path in the environment first, then through the reentrant user database call.
 */
#include "platform/UserHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {
constexpr size_t kUserEntryCapacity = 16384;
}  // namespace

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(kUserEntryCapacity);
  // An unknown user returns 0 too, with found left null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::string();
  // pw_dir points into buffer, so the returned string must copy it.
  return found->pw_dir;
}

}  // namespace platform

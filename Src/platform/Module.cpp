/*
 * Asks the system where the running code was loaded from: the /proc link for the program, the
 * dynamic linker's map for a module. Either path is empty on failure.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/RealPath.h"

namespace platform {

std::string executablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and is read again at twice the size.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string modulePath(const void* addressInModule) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
    return std::string();
  }
  // The main program's map has no name.
  if (!map->l_name || map->l_name[0] == '\0') return executablePath();
  return resolvedPath(map->l_name);
}

}  // namespace platform

/*
 * Reads and changes the process's directory, turning errno into the last error.
 */
#include "platform/CurrentDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/LastError.h"

namespace platform {

bool getCurrentDirectory(std::string& directory) {
  // Given a null buffer, glibc allocates one as long as the path needs, hence free.
  std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
  if (!current) return failWithErrno();
  directory = current.get();
  return true;
}

bool setCurrentDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) return failWithErrnoOnPath(directory);
  return true;
}

}  // namespace platform

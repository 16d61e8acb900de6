#include "archive/EntryName.h"

#include "platform/Paths.h"

namespace entryname {

std::string normalised(const std::string& storedName) { return platform::toNativeSeparators(storedName); }

bool climbsOut(const std::string& name) {
  std::string::size_type start = 0;
  while (start <= name.size()) {
    std::string::size_type end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace entryname

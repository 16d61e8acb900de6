/*
 * Splits a setting into words at runs of spaces and tabs.
 */
#include "hostkit/MirrorList.h"

#include <algorithm>

namespace ondravel::hostkit {

std::vector<std::string> splitMirrors(const std::string& setting) {
  static constexpr const char* kBlanks = " \t";
  std::vector<std::string> mirrors;
  for (size_t start = setting.find_first_not_of(kBlanks); start != std::string::npos;) {
    // The last word has no blank after it, so npos is brought down to the text's length.
    const size_t end = std::min(setting.find_first_of(kBlanks, start), setting.size());
    mirrors.push_back(setting.substr(start, end - start));
    start = setting.find_first_not_of(kBlanks, end);
  }
  return mirrors;
}

}  // namespace ondravel::hostkit

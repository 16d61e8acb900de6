#pragma once
// Private-profile (ini) reading with the Windows reader's rules: section and key compared
// without regard to case, the default when missing, one pair of surrounding quotes removed,
// blanks around the value trimmed, the value cut to capacity - 1 characters.
#include <cstddef>
#include <string>

namespace ondravel::hostkit {

std::string getPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    size_t capacity, const std::string& fileName);
// Leading decimal number of the value (an optional sign), the default when missing.
int getPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& fileName);

}  // namespace ondravel::hostkit

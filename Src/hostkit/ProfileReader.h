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
// The ini's text with the key set to value, every other byte as it was: the line the reader takes
// the key's value from gets the new value (its key, blanks and line end kept); without one, the line
// "key=value" follows the section's first header, or the section and the line end the text.
std::string withProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& value);

}  // namespace ondravel::hostkit

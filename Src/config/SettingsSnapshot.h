#pragma once
// The values of one initialisation, read once from the table of keys (hostkit/SettingsTable.h).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/SettingsTable.h"

namespace ondravel::config {

using hostkit::kArgumentCount;
using hostkit::NumberKey;
using hostkit::TextKey;

// The values of one initialisation. A text argument of initOndravel may be null, which the
// configuration keeps apart from an empty text.
class SettingsSnapshot {
 public:
  // Every value from the ini file (initOndravelLight); a missing file gives every default.
  static SettingsSnapshot fromIni(const std::string& iniFile);
  // The fifteen from the arguments (initOndravel), the other keys from the ini file.
  static SettingsSnapshot fromArguments(const std::array<const char*, kArgumentCount>& arguments,
                                        const std::string& iniFile);

  // Null only for an argument given as null.
  const char* text(TextKey id) const;
  // The text, empty for a null argument.
  std::string string(TextKey id) const;
  int32_t number(NumberKey id) const { return m_numbers[static_cast<size_t>(id)]; }
  // The lines to log as warnings, one for each number refused for its default with a warning.
  const std::vector<std::string>& warnings() const { return m_warnings; }

 private:
  void readTexts(size_t first, const std::string& iniFile);
  void readNumbers(const std::string& iniFile);

  std::array<std::optional<std::string>, std::size(hostkit::kTextSettings)> m_texts;
  std::array<int32_t, std::size(hostkit::kNumberSettings)> m_numbers{};
  std::vector<std::string> m_warnings;
};

}  // namespace ondravel::config

#include "config/SettingsSnapshot.h"

#include "hostkit/ProfileReader.h"

namespace ondravel::config {

SettingsSnapshot SettingsSnapshot::fromIni(const std::string& iniFile) {
  SettingsSnapshot snapshot;
  snapshot.readTexts(0, iniFile);
  snapshot.readNumbers(iniFile);
  return snapshot;
}

SettingsSnapshot SettingsSnapshot::fromArguments(const std::array<const char*, kArgumentCount>& arguments,
                                                 const std::string& iniFile) {
  SettingsSnapshot snapshot;
  for (size_t i = 0; i < kArgumentCount; ++i) {
    if (arguments[i]) snapshot.m_texts[i] = std::string(arguments[i]);
  }
  snapshot.readTexts(kArgumentCount, iniFile);
  snapshot.readNumbers(iniFile);
  return snapshot;
}

const char* SettingsSnapshot::text(TextKey id) const {
  const std::optional<std::string>& value = m_texts[static_cast<size_t>(id)];
  return value ? value->c_str() : nullptr;
}

std::string SettingsSnapshot::string(TextKey id) const {
  const char* value = text(id);
  return value ? value : "";
}

void SettingsSnapshot::readTexts(size_t first, const std::string& iniFile) {
  for (size_t i = first; i < m_texts.size(); ++i) {
    const hostkit::TextSetting& row = hostkit::kTextSettings[i];
    m_texts[i] = hostkit::getPrivateProfileString(row.section, row.key, row.defaultValue, row.capacity, iniFile);
  }
}

// The warning keeps the words the log has always used for a refused number.
void SettingsSnapshot::readNumbers(const std::string& iniFile) {
  for (size_t i = 0; i < m_numbers.size(); ++i) {
    const hostkit::NumberSetting& row = hostkit::kNumberSettings[i];
    const int32_t value = hostkit::getPrivateProfileInt(row.section, row.key, row.defaultValue, iniFile);
    const bool inBounds = value >= row.minimum && value <= row.maximum;
    m_numbers[i] = inBounds ? value : row.defaultValue;
    if (!inBounds && row.warned)
      m_warnings.push_back(std::string(row.key) + " invalide (" + std::to_string(value) +
                           "), valeur par défaut utilisée");
  }
}

}  // namespace ondravel::config

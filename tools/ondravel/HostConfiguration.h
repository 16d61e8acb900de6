#pragma once
// Where the component's configuration comes from: an Ondravel.ini (the current directory's, or
// the one --ini names, whose directory then becomes current, since the component always reads
// its ini-only settings from the current directory), or the fifteen values given as options,
// each option replacing the ini's value.
#include <map>
#include <string>

#include "HostLibrary.h"
#include "hostkit/PublicKey.h"
#include "hostkit/SettingsTable.h"

class HostConfiguration {
 public:
  using Setting = ondravel::hostkit::TextSetting;
  // The option of one of the fifteen settings, without the leading "--": its key in lower case,
  // '-' for '_'.
  static std::string optionName(const Setting& setting);
  static constexpr const char* kIniName = "Ondravel.ini";

  // --ini: a file named Ondravel.ini or the directory holding one; empty for the current one.
  void setIni(const std::string& path) { m_ini = path; }
  // The option's value for one of the fifteen settings.
  std::string& option(const char* key) { return m_options[key]; }

  // Makes the ini's directory current; throws HostError when it cannot be used.
  void enterIniDirectory() const;
  // True when the ini file in the current directory is there.
  static bool iniPresent();
  // The value the component sees for a setting: the option when given, else the ini's.
  std::string value(const char* key) const;
  // True when LOCAL_DIR names the update server rather than a local directory.
  bool fromServer() const;
  // Throws HostError naming the first missing value that an update needs.
  void checkComplete() const;
  // initOndravel with the values when an option was given, else initOndravelLight.
  void initialise(HostLibrary& component) const;
  // [Config] SCRAMBLE_KEY of the ini in use, "7" when absent.
  static std::string scrambleKey();
  // [Security] PUBLIC_KEY and PUBLIC_KEY_FILE of the ini in use, read as the initialisation reads them.
  static ondravel::hostkit::KeySetting keySetting();
  // Why the initialisation refuses that key, naming the setting to correct; empty when it does not.
  static std::string keyRefusal();
  // [Communication] PING_HOST of the ini in use, the component's default when absent.
  static std::string pingHost();
  // Absolute path of the ini file the component reads.
  static std::string iniPath();

  // The row of a key of the table; throws std::logic_error for a key that it does not hold.
  static const Setting& setting(const char* key);
  // The ini's value of a setting, its default when absent.
  static std::string iniValue(const Setting& setting);

 private:
  bool usesOptions() const;

  std::string m_ini;
  std::map<std::string, std::string> m_options;
};

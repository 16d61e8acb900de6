#include "HostConfiguration.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "HostError.h"
#include "hostkit/ProfileReader.h"
#include "hostkit/UpdateSource.h"

namespace fs = std::filesystem;
namespace hostkit = ondravel::hostkit;

namespace {
constexpr size_t kValueCapacity = 4096;

// PUBLIC_KEY_FILE as a regular file of at most kMaxKeyFile bytes: a FIFO is never waited on.
bool readKeyFile(const std::string& path, std::string& text) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > hostkit::kMaxKeyFile || error) return false;
  std::ifstream file(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}
}  // namespace

std::string HostConfiguration::optionName(const Setting& setting) {
  std::string option = setting.key;
  for (char& c : option) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return option;
}

const HostConfiguration::Setting& HostConfiguration::setting(const char* key) {
  for (const Setting& candidate : hostkit::kTextSettings) {
    if (std::strcmp(candidate.key, key) == 0) return candidate;
  }
  throw std::logic_error(std::string("no setting ") + key);
}

void HostConfiguration::enterIniDirectory() const {
  if (m_ini.empty()) return;
  std::error_code error;
  // A directory gets the file name added: "conf" becomes "conf/Ondravel.ini". The error_code
  // overload reports a missing path as false instead of throwing.
  const fs::path path = fs::is_directory(m_ini, error) ? fs::path(m_ini) / kIniName : fs::path(m_ini);
  if (path.filename() != kIniName)
    throw HostError("the component reads a file named " + std::string(kIniName) + ", not " + path.string() +
                    ": rename it or give its directory");
  // Opening the file as well shows that this process may read it, which its type alone does not
  // tell.
  if (!fs::is_regular_file(path, error) || !std::ifstream(path).good())
    throw HostError("cannot read the configuration file " + path.string());
  // A bare "Ondravel.ini" has an empty parent path, which chdir would reject.
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A relative m_ini was resolved against the old directory, so calling this again would look for
  // it below the new one.
  if (chdir(directory.c_str()) != 0) throw HostError("cannot enter the directory " + directory.string());
}

bool HostConfiguration::iniPresent() {
  std::error_code error;
  return fs::is_regular_file(kIniName, error) && std::ifstream(kIniName).good();
}

std::string HostConfiguration::iniPath() {
  std::error_code error;
  return (fs::current_path(error) / kIniName).string();
}

bool HostConfiguration::usesOptions() const {
  // option() creates an empty entry as soon as it is called, so the presence of a key proves
  // nothing; only a non-empty value counts.
  for (const auto& entry : m_options) {
    if (!entry.second.empty()) return true;
  }
  return false;
}

std::string HostConfiguration::value(const char* key) const {
  const auto given = m_options.find(key);
  if (given != m_options.end() && !given->second.empty()) return given->second;
  return iniValue(setting(key));
}

bool HostConfiguration::fromServer() const { return namesUpdateServer(value("LOCAL_DIR")); }

void HostConfiguration::checkComplete() const {
  if (!usesOptions() && !iniPresent())
    throw HostError(m_ini.empty()
                        ? "no Ondravel.ini in the current directory (give --ini PATH or the settings as options)"
                        : "cannot read the configuration file " + iniPath());
  for (const char* key : {"EXTRACT", "CIBLE", "FLAG_FILE", "EXTRACT_MODE", "NUMERO_VERSION",
                          fromServer() ? "URL_LANCEMENT" : "LOCAL_FILENAME"}) {
    if (value(key).empty()) {
      const Setting& entry = setting(key);
      throw HostError(std::string("no value for ") + entry.key + ", " + entry.meaning + " (set [" + entry.section +
                      "] " + entry.key + " in Ondravel.ini or give --" + optionName(entry) + ")");
    }
  }
}

void HostConfiguration::initialise(HostLibrary& component) const {
  if (!usesOptions()) {
    component.initOndravelLight();
    return;
  }
  std::array<std::string, hostkit::kArgumentCount> values;
  for (size_t i = 0; i < values.size(); ++i) values[i] = value(hostkit::kTextSettings[i].key);
  component.initOndravel(values[0].c_str(), values[1].c_str(), values[2].c_str(), values[3].c_str(), values[4].c_str(),
                         values[5].c_str(), values[6].c_str(), values[7].c_str(), values[8].c_str(), values[9].c_str(),
                         values[10].c_str(), values[11].c_str(), values[12].c_str(), values[13].c_str(),
                         values[14].c_str());
}

std::string HostConfiguration::scrambleKey() { return iniValue(setting("SCRAMBLE_KEY")); }

namespace {
std::string securityValue(const char* key) { return HostConfiguration::iniValue(HostConfiguration::setting(key)); }
}  // namespace

hostkit::KeySetting HostConfiguration::keySetting() {
  return hostkit::readKeySetting(securityValue("PUBLIC_KEY"), securityValue("PUBLIC_KEY_FILE"), readKeyFile);
}

std::string HostConfiguration::keyRefusal() {
  if (keySetting().state != hostkit::KeySetting::State::Refused) return "";
  const std::string file = securityValue("PUBLIC_KEY_FILE");
  if (!securityValue("PUBLIC_KEY").empty() && !file.empty())
    return "[Security] PUBLIC_KEY and PUBLIC_KEY_FILE are both set in " + iniPath() + ": keep one of them";
  if (file.empty())
    return "[Security] PUBLIC_KEY in " + iniPath() +
           " is no minisign public key: give the key line `minisign -G` prints (RW...)";
  return "[Security] PUBLIC_KEY_FILE in " + iniPath() + " names " + file +
         ", which cannot be read or is no minisign.pub file";
}

std::string HostConfiguration::pingHost() { return iniValue(setting("PING_HOST")); }

// Wider than the component's fields: a value given to initOndravel reaches it whole, and it warns
// when it cuts one.
std::string HostConfiguration::iniValue(const Setting& setting) {
  return hostkit::getPrivateProfileString(setting.section, setting.key, setting.defaultValue, kValueCapacity, kIniName);
}

#include "config/CInterConfiguration.h"

#include <algorithm>
#include <mutex>

#include "base/Log.h"
#include "base/ProcessSingleton.h"
#include "base/Text.h"
#include "config/SettingsSnapshot.h"
#include "hostkit/CPassword.h"
#include "hostkit/MirrorList.h"
#include "hostkit/UpdateSource.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/RealPath.h"

std::atomic<CInterConfiguration*> CInterConfiguration::s_instance{nullptr};

namespace {
std::mutex g_instanceMutex;
// A receive time-out of 0 is the default one.
constexpr uint32_t kDefaultReceiveTimeout =
    ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kReceiveTimeoutDefaultMs);
constexpr size_t kFileManagerCapacity = 1024;
constexpr size_t kFullPathCapacity = 4096;
const char* const kStateKeyNames[] = {kStatePartLine, "LISTE_VERSION", "VERSION_CIBLE",
                                      kStateVersion,  kStateClose,     "EMPREINTE_LISTE"};

bool isStateKey(int32_t key) { return key >= kFichierEnCours && key <= kEmpreinteListe; }

// A text field holds capacity - 1 characters; longer values are cut, with a warning.
std::optional<std::string> field(const char* value, size_t capacity, const char* setter) {
  // Null makes the field unset, which its getter reports as null; an empty text stays a set value.
  if (!value) return std::nullopt;
  std::string text(value);
  // One place is kept as if for a terminating zero: with capacity 1024, 1023 characters pass whole
  // and 1024 are cut to 1023.
  if (text.size() >= capacity) {
    OND_LOG_WARN(setter, "valeur tronquée à " + std::to_string(capacity - 1) + " caractères");
    text.resize(capacity - 1);
  }
  return text;
}
}  // namespace

CInterConfiguration* CInterConfiguration::getInstance() {
  // The constructor runs with the mutex held and the slot still null, so it must not call
  // getInstance: that would lock the same mutex again.
  return createOnce(s_instance, g_instanceMutex, [] { return new CInterConfiguration(); });
}

// Pointers from an earlier getInstance, and texts its getters returned, dangle after this; the
// next getInstance builds a new object without the settings made before.
void CInterConfiguration::releaseInstance() { releaseOnce(s_instance, g_instanceMutex); }

CInterConfiguration::~CInterConfiguration() = default;

void CInterConfiguration::applySettings(const ondravel::config::SettingsSnapshot& settings) {
  using ondravel::config::NumberKey;
  using ondravel::config::TextKey;
  setHttpBufferSize(settings.number(NumberKey::kHttpBufferSize));
  setTransferRateFloor(static_cast<uint32_t>(settings.number(NumberKey::kTransferRateFloor)));
  setTransferRateWindow(static_cast<uint32_t>(settings.number(NumberKey::kTransferRateWindowMs)));
  setRetryDelayMs(static_cast<uint32_t>(settings.number(NumberKey::kRetryDelayMs)));
  setRetryWindowS(static_cast<uint32_t>(settings.number(NumberKey::kRetryWindowS)));
  setRetryAfterMaxS(static_cast<uint32_t>(settings.number(NumberKey::kRetryAfterMaxS)));
  setScrambleKey(settings.string(TextKey::kScrambleKey));
  setPingHost(settings.string(TextKey::kPingHost));
  setMirrors(ondravel::hostkit::splitMirrors(settings.string(TextKey::kMirrors)));
  setSevenZipLibrary(settings.string(TextKey::kSevenZipLibrary));
  setConsoleTrace(settings.number(NumberKey::kConsoleTrace) != 0);
  setCaFile(settings.string(TextKey::kCaFile));
  setRequireHttps(settings.number(NumberKey::kRequireHttps) != 0);
  setRequireIndex(settings.number(NumberKey::kRequireIndex) != 0);
  setMaxUnpackedMb(settings.number(NumberKey::kMaxUnpackedMb));
  setSevenZipMaxDictionaryMb(settings.number(NumberKey::kSevenZipMaxDictionaryMb));
  setUnpackThreads(settings.number(NumberKey::kUnpackThreads));
  setUnpackPauseMs(static_cast<uint32_t>(settings.number(NumberKey::kUnpackPauseMs)));
  setRolloutBucket(settings.number(NumberKey::kRolloutBucket));
  setChannel(settings.string(TextKey::kChannel));
  setExtract(settings.text(TextKey::kExtract));
  setCible(settings.text(TextKey::kCible));
  setFlagFile(settings.text(TextKey::kFlagFile));
  setProxy(settings.text(TextKey::kProxy));
  setUserProxy(settings.text(TextKey::kUserProxy));
  const std::string scrambled = settings.string(TextKey::kPswdProxy);
  if (!scrambled.empty()) {
    std::string clear;
    CPassword(m_scrambleKey).decodePassword(scrambled, clear);
    setPswdProxy(clear.c_str());
  }
  setUrl(settings.text(TextKey::kUrlLancement));
  setNomNotes(settings.text(TextKey::kNomNotes));
  setPswdNotes(settings.text(TextKey::kMotDePasseNotes));
  setNomApp(settings.text(TextKey::kNomApplication));
  setLangue(settings.text(TextKey::kLangue));
  setVersion(settings.text(TextKey::kNumeroVersion));
  setExtractMode(settings.text(TextKey::kExtractMode));
  setPathUpdateLocal(settings.text(TextKey::kLocalDir));
  setFileNameUpdateLocal(settings.text(TextKey::kLocalFilename));
  setFileManagerPath(settings.text(TextKey::kFileManager));
  const std::string application = settings.string(TextKey::kNomApplication);
  setPswdApp(CPassword::makePassword(application, application.size() + 1).c_str());
  setTORecv(static_cast<uint32_t>(settings.number(NumberKey::kReceiveTimeoutMs)));
  setTORecvDef(static_cast<uint32_t>(settings.number(NumberKey::kReceiveTimeoutDefaultMs)));
  setZipFilePrefix(platform::childPath(settings.string(TextKey::kExtract), "inter"));
}

// The pointer leads into the stored string, so it holds only until that field is set again or the
// instance is released.
const char* CInterConfiguration::text(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

const char* CInterConfiguration::logged(const char* getter, const std::optional<std::string>& value) const {
  const std::string operation = std::string("CInterConfiguration::") + getter;
  OND_LOG_INFO(operation.c_str(), operation + " : '" + (value ? *value : std::string()) + "'");
  return text(value);
}

// Secrets are never logged: only the text up to the quote.
const char* CInterConfiguration::loggedSecret(const char* getter, const std::optional<std::string>& value) const {
  const std::string operation = std::string("CInterConfiguration::") + getter;
  OND_LOG_INFO(operation.c_str(), operation + " : '");
  return text(value);
}

// A getter that logs its reading with `reader`, and a setter that cuts the value to the capacity.
#define OND_FIELD(Name, member, capacity, reader)                                            \
  const char* CInterConfiguration::get##Name() const { return reader("get" #Name, member); } \
  void CInterConfiguration::set##Name(const char* value) {                                   \
    (member) = field(value, capacity, "CInterConfiguration::set" #Name);                     \
  }
#define OND_TEXT_FIELD(Name, member, capacity) OND_FIELD(Name, member, capacity, logged)
#define OND_SECRET_FIELD(Name, member) OND_FIELD(Name, member, kFieldCapacity, loggedSecret)

OND_TEXT_FIELD(Proxy, m_proxy, kFieldCapacity)
OND_TEXT_FIELD(UserProxy, m_userProxy, kFieldCapacity)
OND_SECRET_FIELD(PswdProxy, m_pswdProxy)
OND_TEXT_FIELD(Url, m_url, kFieldCapacity)
OND_TEXT_FIELD(Extract, m_extract, kFieldCapacity)
OND_TEXT_FIELD(Cible, m_cible, kFieldCapacity)
OND_TEXT_FIELD(NomNotes, m_nomNotes, kFieldCapacity)
OND_SECRET_FIELD(PswdNotes, m_pswdNotes)
OND_TEXT_FIELD(NomApp, m_nomApp, kFieldCapacity)
OND_SECRET_FIELD(PswdApp, m_pswdApp)
OND_TEXT_FIELD(Langue, m_langue, kFieldCapacity)
OND_TEXT_FIELD(Version, m_version, kFieldCapacity)
OND_TEXT_FIELD(FileNameUpdateLocal, m_fileNameUpdateLocal, kFieldCapacity)
OND_TEXT_FIELD(FileManagerPath, m_fileManagerPath, kFileManagerCapacity)
#undef OND_TEXT_FIELD
#undef OND_SECRET_FIELD
#undef OND_FIELD

const char* CInterConfiguration::getCibleFullPath() const { return logged("getCibleFullPath", m_cibleFullPath); }

// The directory the target would make current, found without entering it: the host's other threads
// may be using relative paths meanwhile.
void CInterConfiguration::setCibleFullPath(const char* targetDirectory) {
  std::string absolute;
  if (!targetDirectory || !platform::enterableDirectoryPath(targetDirectory, absolute))
    platform::getCurrentDirectory(absolute);
  m_cibleFullPath =
      field(platform::dropDrivePrefix(absolute).c_str(), kFullPathCapacity, "CInterConfiguration::setCibleFullPath");
}

const char* CInterConfiguration::getExtractMode() const { return logged("getExtractMode", m_extractMode); }

void CInterConfiguration::setExtractMode(const char* value) {
  if (!value) {
    m_extractMode = std::string(kDoNothing);
    return;
  }
  m_extractMode = field(value, kFieldCapacity, "CInterConfiguration::setExtractMode");
  // The value is not null here, so field returned a text and the optional can be dereferenced.
  // Only A to Z change, whatever the locale.
  std::transform(m_extractMode->begin(), m_extractMode->end(), m_extractMode->begin(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
  });
}

void CInterConfiguration::setZipFilePrefix(const std::string& prefix) { m_zipFilePrefix = prefix; }

// The mode doubles as the file extension: prefix "v", name "12" and mode "ZIP", stored in lower
// case, give v12.zip. With no mode set the name ends in its dot.
std::string CInterConfiguration::getZipFile(const std::string& fileName) const {
  return m_zipFilePrefix + fileName + "." + (m_extractMode ? *m_extractMode : std::string());
}

const char* CInterConfiguration::getFlagFile() const { return logged("getFlagFile", m_flagFile); }

void CInterConfiguration::setFlagFile(const char* value) {
  m_flagFile = value ? std::optional<std::string>(value) : std::nullopt;
}

const char* CInterConfiguration::getPathUpdateLocal() const { return logged("getPathUpdateLocal", m_pathUpdateLocal); }

void CInterConfiguration::setPathUpdateLocal(const char* value) {
  const std::string directory = str(value);
  if (namesUpdateServer(directory)) {
    m_pathUpdateLocal = std::string(kInternetSource);
  } else if (platform::isPathSeparator(directory.back())) {
    m_pathUpdateLocal = directory;
  } else {
    m_pathUpdateLocal = directory + platform::kPathSeparator;
  }
}

bool CInterConfiguration::isInternet() const { return m_pathUpdateLocal && *m_pathUpdateLocal == kInternetSource; }

uint32_t CInterConfiguration::getTORecv() const {
  OND_LOG_INFO("CInterConfiguration::getTORecv", "CInterConfiguration::getTORecv : '" + std::to_string(m_toRecv) + "'");
  return m_toRecv;
}

void CInterConfiguration::setTORecv(uint32_t milliseconds) {
  // Zero asks for the default of 15000 ms and is never stored.
  m_toRecv = milliseconds ? milliseconds : kDefaultReceiveTimeout;
}

uint32_t CInterConfiguration::getTORecvDef() const {
  OND_LOG_INFO("CInterConfiguration::getTORecvDef",
               "CInterConfiguration::getTORecvDef : '" + std::to_string(m_toRecvDef) + "'");
  return m_toRecvDef;
}

void CInterConfiguration::setTORecvDef(uint32_t milliseconds) {
  m_toRecvDef = milliseconds ? milliseconds : kDefaultReceiveTimeout;
}

int32_t CInterConfiguration::getHttpBufferSize() const { return m_httpBufferSize; }
void CInterConfiguration::setHttpBufferSize(int32_t size) { m_httpBufferSize = size; }
uint32_t CInterConfiguration::getTransferRateFloor() const { return m_transferRateFloor; }
void CInterConfiguration::setTransferRateFloor(uint32_t bytesPerSecond) { m_transferRateFloor = bytesPerSecond; }
uint32_t CInterConfiguration::getTransferRateWindow() const { return m_transferRateWindowMs; }
void CInterConfiguration::setTransferRateWindow(uint32_t milliseconds) { m_transferRateWindowMs = milliseconds; }
const std::string& CInterConfiguration::getPingHost() const { return m_pingHost; }
void CInterConfiguration::setPingHost(const std::string& hostAndPort) { m_pingHost = hostAndPort; }
const std::vector<std::string>& CInterConfiguration::getMirrors() const { return m_mirrors; }
void CInterConfiguration::setMirrors(std::vector<std::string> mirrors) { m_mirrors = std::move(mirrors); }
const std::string& CInterConfiguration::getScrambleKey() const { return m_scrambleKey; }
void CInterConfiguration::setScrambleKey(const std::string& key) { m_scrambleKey = key; }
const std::string& CInterConfiguration::getSevenZipLibrary() const { return m_sevenZipLibrary; }
void CInterConfiguration::setSevenZipLibrary(const std::string& path) { m_sevenZipLibrary = path; }
bool CInterConfiguration::getConsoleTrace() const { return m_consoleTrace; }
void CInterConfiguration::setConsoleTrace(bool toStandardOutput) { m_consoleTrace = toStandardOutput; }
const std::string& CInterConfiguration::getCaFile() const { return m_caFile; }
void CInterConfiguration::setCaFile(const std::string& path) { m_caFile = path; }
bool CInterConfiguration::getRequireHttps() const { return m_requireHttps; }
void CInterConfiguration::setRequireHttps(bool required) { m_requireHttps = required; }
const std::string& CInterConfiguration::getPublicKey() const { return m_publicKey; }
void CInterConfiguration::setPublicKey(const std::string& keyLine) { m_publicKey = keyLine; }

// The document is loaded once per working directory, whether or not the file could be read; every
// later access works on the memory copy, until an initialisation names another directory. Without
// a working directory there is no state file (an empty one would put it at the root).
void CInterConfiguration::ensureStateLoaded() {
  const std::string path = m_extract && !m_extract->empty() ? platform::childPath(*m_extract, kStateFileName) : "";
  // A changed m_extract shows up here as a different path. The flag is tested too because an empty
  // path is also a state that counts as loaded.
  if (m_stateLoaded && path == m_statePath) return;
  // Loading first drops the old directory's entries from memory. With an empty path the document
  // starts empty and its saves fail, so values written then live in memory only.
  m_stateDocument.load(path);
  m_statePath = path;
  m_stateLoaded = true;
}

// Without a working directory there is no file to write, and nothing a later run could read.
bool CInterConfiguration::stateSaved(bool saved) const {
  if (saved || m_statePath.empty()) return true;
  OND_LOG_ERROR_REPORT("CInterConfiguration::writeDataToDatFile", "Erreur écriture du fichier d'état '" +
                                                                      logmsg::escaped(m_statePath) + "' (erreur " +
                                                                      std::to_string(platform::getLastError()) + ")");
  return false;
}

bool CInterConfiguration::writeDataToDatFile(int32_t key, const std::string& value) {
  if (!isStateKey(key)) return true;
  ensureStateLoaded();
  return stateSaved(m_stateDocument.writeString(kStateSection, kStateKeyNames[key], value.c_str()));
}

std::vector<std::pair<std::string, std::string>> CInterConfiguration::namedStateValues(
    std::initializer_list<std::pair<int32_t, std::string>> values) {
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& [key, value] : values) {
    if (isStateKey(key)) named.emplace_back(kStateKeyNames[key], value);
  }
  return named;
}

bool CInterConfiguration::writeDataToDatFile(std::initializer_list<std::pair<int32_t, std::string>> values) {
  const std::vector<std::pair<std::string, std::string>> named = namedStateValues(values);
  if (named.empty()) return true;
  ensureStateLoaded();
  return stateSaved(m_stateDocument.writeStrings(kStateSection, named));
}

void CInterConfiguration::readDataToDatFile(int32_t key, std::string& value, size_t capacity) {
  if (!isStateKey(key)) return;
  ensureStateLoaded();
  // getString does not touch its destination when capacity is below 2, so the old text is removed
  // here.
  value.clear();
  m_stateDocument.getString(kStateSection, kStateKeyNames[key], "", value, capacity);
  OND_LOG_INFO("CInterConfiguration::readDataToDatFile",
               "CInterConfiguration::readDataToDatFile : '" + logmsg::escaped(value) + "'");
}

bool CInterConfiguration::isInDatFile(int32_t key) {
  if (!isStateKey(key)) return false;
  ensureStateLoaded();
  return m_stateDocument.hasKey(kStateSection, kStateKeyNames[key]);
}

namespace {
constexpr const char* kPartUrlKey = kStatePartUrl;
constexpr const char* kPartValidatorKey = "PARTIE_VALIDATEUR";
constexpr const char* kPartLengthKey = kStatePartLength;
constexpr const char* kPackageLengthKey = "TAILLE_PAQUET";
// A part's URL holds at most 1023 characters; the validator at most 200.
constexpr size_t kPartValueCapacity = 2048;
}  // namespace

std::optional<int64_t> CInterConfiguration::readNumber(const char* key) const {
  std::string text;
  m_stateDocument.getString(kStateSection, key, "", text, kPartValueCapacity);
  const bool number = !text.empty() && text.size() <= 18 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number) return std::nullopt;
  return std::stoll(text);
}

CInterConfiguration::PartRecord CInterConfiguration::readPartRecord() {
  ensureStateLoaded();
  PartRecord record;
  m_stateDocument.getString(kStateSection, kPartUrlKey, "", record.url, kPartValueCapacity);
  m_stateDocument.getString(kStateSection, kPartValidatorKey, "", record.validator, kPartValueCapacity);
  record.length = readNumber(kPartLengthKey).value_or(0);
  return record;
}

namespace {
std::vector<std::pair<std::string, std::string>> partRecordValues(const CInterConfiguration::PartRecord& record) {
  return {{kPartUrlKey, record.url},
          {kPartValidatorKey, record.validator},
          {kPartLengthKey, std::to_string(record.length)}};
}
}  // namespace

bool CInterConfiguration::writePartRecord(const PartRecord& record) {
  ensureStateLoaded();
  return stateSaved(m_stateDocument.writeStrings(kStateSection, partRecordValues(record)));
}

bool CInterConfiguration::writePartStart(std::initializer_list<std::pair<int32_t, std::string>> values,
                                         const PartRecord& record, int64_t packageLength) {
  std::vector<std::pair<std::string, std::string>> named = namedStateValues(values);
  const std::vector<std::pair<std::string, std::string>> part = partRecordValues(record);
  named.insert(named.end(), part.begin(), part.end());
  named.emplace_back(kPackageLengthKey, std::to_string(packageLength));
  ensureStateLoaded();
  return stateSaved(m_stateDocument.writeStrings(kStateSection, named));
}

std::optional<int64_t> CInterConfiguration::readPackageLength() {
  ensureStateLoaded();
  return readNumber(kPackageLengthKey);
}

std::string CInterConfiguration::generateFichierTemp(const std::string& directory, int number, const char* prefix) {
  OND_LOG_ENTRY("CInterConfiguration::generateFichierTemp");
  return platform::childPath(directory,
                             std::string(prefix ? prefix : kPartFilePrefix) + std::to_string(number) + kPartFileSuffix);
}

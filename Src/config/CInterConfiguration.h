#pragma once
// The process-wide configuration: every setting of the component, the state document of the
// working directory and the saved-version list. Text getters give null for a value that was
// never set, which is not the same as an empty text.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/CFichierIni.h"
#include "hostkit/PingHost.h"
#include "hostkit/SettingsTable.h"
#include "hostkit/WorkingZones.h"

// Keys of the state file, by number.
enum StateKey : int32_t {
  kFichierEnCours = 0,
  kListeVersion = 1,
  kVersionCible = 2,
  kCurrentVersion = 3,
  kFermeture = 4,
  // Fingerprint of the file list that FICHIER_EN_COURS was taken from, written with it.
  kEmpreinteListe = 5,
};

namespace ondravel::config {
class SettingsSnapshot;
}

class CInterConfiguration {
 public:
  static CInterConfiguration* getInstance();
  static void releaseInstance();
  virtual ~CInterConfiguration();

  // Texts stored in a field of 256 bytes keep at most this many characters.
  static constexpr size_t kFieldCapacity = 256;

  // Every setting of an initialisation but those it derives from the zones (setCibleFullPath) and
  // the public key, which the signature layer reads: the getters below then give these values. A
  // scrambled proxy password that is empty keeps the clear one of an earlier initialisation.
  void applySettings(const ondravel::config::SettingsSnapshot& settings);

  const char* getProxy() const;
  void setProxy(const char* value);
  const char* getUserProxy() const;
  void setUserProxy(const char* value);
  const char* getPswdProxy() const;  // de-scrambled
  void setPswdProxy(const char* value);
  const char* getUrl() const;
  void setUrl(const char* value);
  const char* getExtract() const;
  void setExtract(const char* value);
  const char* getCible() const;
  void setCible(const char* value);
  const char* getCibleFullPath() const;
  // Absolute path of the target directory without a drive prefix, links resolved; the current
  // directory's when the target cannot be entered. The current directory is never changed.
  void setCibleFullPath(const char* targetDirectory);
  const char* getNomNotes() const;
  void setNomNotes(const char* value);
  const char* getPswdNotes() const;
  void setPswdNotes(const char* value);
  const char* getNomApp() const;
  void setNomApp(const char* value);
  const char* getPswdApp() const;
  void setPswdApp(const char* value);
  const char* getLangue() const;
  void setLangue(const char* value);
  const char* getVersion() const;
  void setVersion(const char* value);
  const char* getExtractMode() const;
  // The extraction mode that unpacks and stages nothing; the mode of a null setting.
  static constexpr const char* kDoNothing = "DONOTHING";
  // Lower-cased; kDoNothing when null.
  void setExtractMode(const char* value);
  // Package path prefix: working directory + '/' + "inter".
  void setZipFilePrefix(const std::string& prefix);
  const std::string& getZipFilePrefix() const { return m_zipFilePrefix; }
  // prefix + file name + "." + extraction mode.
  std::string getZipFile(const std::string& fileName) const;
  const char* getFlagFile() const;
  void setFlagFile(const char* value);
  const char* getPathUpdateLocal() const;
  // kInternetSource when it names the server (namesUpdateServer); else with a separator appended
  // when missing.
  void setPathUpdateLocal(const char* value);
  const char* getFileNameUpdateLocal() const;
  void setFileNameUpdateLocal(const char* value);
  const char* getFileManagerPath() const;
  void setFileManagerPath(const char* value);
  bool isInternet() const;

  uint32_t getTORecv() const;
  void setTORecv(uint32_t milliseconds);  // 0 stores 15000
  uint32_t getTORecvDef() const;
  void setTORecvDef(uint32_t milliseconds);  // 0 stores 15000

  // Settings of ours, read from the ini file at initialisation; their defaults are those of the
  // table of keys.
  // The receive buffer size (HTTP_BUFFER_SIZE) until initialisation reads the ini value, and in
  // its place when that value is refused.
  static constexpr int32_t kDefaultHttpBufferSize =
      ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kHttpBufferSize);
  int32_t getHttpBufferSize() const;
  void setHttpBufferSize(int32_t size);
  // The lowest transfer rate an entity may keep over a whole window: MIN_TRANSFER_RATE bytes per
  // second, measured over windows of MIN_TRANSFER_RATE_WINDOW_MS; 0 for either: no floor.
  static constexpr uint32_t kDefaultTransferRateFloor =
      ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kTransferRateFloor);
  static constexpr uint32_t kDefaultTransferRateWindowMs =
      ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kTransferRateWindowMs);
  uint32_t getTransferRateFloor() const;
  void setTransferRateFloor(uint32_t bytesPerSecond);
  uint32_t getTransferRateWindow() const;
  void setTransferRateWindow(uint32_t milliseconds);
  // When a failed request is tried again (http/RetryPolicy.h): the first wait, RETRY_DELAY_MS;
  // how long after its first failure a request goes on, RETRY_WINDOW_S; the longest Retry-After
  // waited for, RETRY_AFTER_MAX_S.
  uint32_t getRetryDelayMs() const { return m_retryDelayMs; }
  void setRetryDelayMs(uint32_t milliseconds) { m_retryDelayMs = milliseconds; }
  uint32_t getRetryWindowS() const { return m_retryWindowS; }
  void setRetryWindowS(uint32_t seconds) { m_retryWindowS = seconds; }
  uint32_t getRetryAfterMaxS() const { return m_retryAfterMaxS; }
  void setRetryAfterMaxS(uint32_t seconds) { m_retryAfterMaxS = seconds; }
  // The reachability host (hostkit/PingHost.h), "host" or "host:port"; empty: no probe.
  const std::string& getPingHost() const;
  void setPingHost(const std::string& hostAndPort);
  // [Communication] MIRRORS, its base URLs in their order (hostkit/MirrorList.h); none when empty.
  const std::vector<std::string>& getMirrors() const;
  void setMirrors(std::vector<std::string> mirrors);
  const std::string& getScrambleKey() const;
  void setScrambleKey(const std::string& key);
  const std::string& getSevenZipLibrary() const;
  void setSevenZipLibrary(const std::string& path);
  // Whether the 7-Zip engine's item trace goes to standard output (true, the default) or to the log.
  bool getConsoleTrace() const;
  void setConsoleTrace(bool toStandardOutput);
  // A PEM bundle of trusted certificates for https servers, in place of the system's store; empty
  // for the system's store.
  const std::string& getCaFile() const;
  void setCaFile(const std::string& path);
  // Whether requests to a server URL other than an https one are refused before connecting.
  bool getRequireHttps() const;
  void setRequireHttps(bool required);
  // The bound of an archive's declared unpacked size in MiB; 0 for none beyond the free space.
  int64_t getMaxUnpackedMb() const { return m_maxUnpackedMb; }
  void setMaxUnpackedMb(int64_t megabytes) { m_maxUnpackedMb = megabytes; }
  // The largest dictionary a 7z coder may declare, in MiB: the engine's decoder allocates it.
  int64_t getSevenZipMaxDictionaryMb() const { return m_sevenZipMaxDictionaryMb; }
  void setSevenZipMaxDictionaryMb(int64_t megabytes) { m_sevenZipMaxDictionaryMb = megabytes; }
  // [Config] UNPACK_THREADS: the threads of a ZIP unpacking; 0 for the default
  // (archive/ZipUnpacker.h says what the unpacking makes of it).
  int64_t getUnpackThreads() const { return m_unpackThreads; }
  void setUnpackThreads(int64_t threads) { m_unpackThreads = threads; }
  // [Test] UNPACK_PAUSE_MS: the pause after each ZIP unpacking (archive/UnpackSettings.h).
  uint32_t getUnpackPauseMs() const { return m_unpackPauseMs; }
  void setUnpackPauseMs(uint32_t milliseconds) { m_unpackPauseMs = milliseconds; }
  // [Communication] ROLLOUT_BUCKET: the rollout bucket pinned (0 to 9999), or
  // hostkit::kBucketDrawn for the installation's own.
  int32_t getRolloutBucket() const { return m_rolloutBucket; }
  void setRolloutBucket(int32_t bucket) { m_rolloutBucket = bucket; }
  // [Communication] CHANNEL: the release channel, as read (the initialisation refuses one that is
  // not a word: hostkit::isChannelName).
  const std::string& getChannel() const { return m_channel; }
  void setChannel(std::string channel) { m_channel = std::move(channel); }
  static constexpr int32_t kDefaultSevenZipMaxDictionaryMb =
      ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kSevenZipMaxDictionaryMb);
  // The publisher's minisign public key (its Base64 line, as the initialisation accepted it from
  // [Security] PUBLIC_KEY or PUBLIC_KEY_FILE) that every package must be signed with; empty: packages
  // are not verified.
  const std::string& getPublicKey() const;
  void setPublicKey(const std::string& keyLine);
  // [Security] REQUIRE_INDEX: whether a host with a public key refuses a source without a release
  // index (true, the default); false lets it use such a source, its packages still verified.
  bool getRequireIndex() const { return m_requireIndex; }
  void setRequireIndex(bool required) { m_requireIndex = required; }

  const std::vector<std::string>& getSavedVersions() const { return m_savedVersions; }
  void addSavedVersion(const std::string& name) { m_savedVersions.push_back(name); }

  // State file "Kestrand.dat" of the working directory, section TELECHARGEMENT. False when the
  // file could not be written, after an error line that names it: the document in memory holds
  // the value all the same, but a later run would not find it. True for an unknown number (nothing
  // written) and without a working directory (no file).
  [[nodiscard]] bool writeDataToDatFile(int32_t key, const std::string& value);
  // Several keys in one save: the file holds all of them or none. Unknown numbers are skipped.
  [[nodiscard]] bool writeDataToDatFile(std::initializer_list<std::pair<int32_t, std::string>> values);
  // Cut to capacity - 1 characters; empty when absent; a key above 5 leaves the text unchanged.
  void readDataToDatFile(int32_t key, std::string& value, size_t capacity);
  // Whether the state file holds the key at all (an empty value included).
  bool isInDatFile(int32_t key);
  // The part whose transfer may go on from the bytes its file holds: its URL, the validator the
  // server gave for it (If-Range) and its whole length, as keys PARTIE_URL, PARTIE_VALIDATEUR and
  // PARTIE_TAILLE of the state file, beside the numbered ones. Read back empty (length 0) when
  // absent or unreadable; written in one save.
  struct PartRecord {
    std::string url;
    std::string validator;
    int64_t length = 0;
  };
  PartRecord readPartRecord();
  // False, logged, as writeDataToDatFile.
  [[nodiscard]] bool writePartRecord(const PartRecord& record);
  // The numbered keys given, the part's record and TAILLE_PAQUET (packageLength: the bytes the
  // version's package holds before the part) in one save; false, logged, as writeDataToDatFile.
  [[nodiscard]] bool writePartStart(std::initializer_list<std::pair<int32_t, std::string>> values,
                                    const PartRecord& record, int64_t packageLength);
  // TAILLE_PAQUET as recorded; none when absent or no number (a state file of an earlier release).
  std::optional<int64_t> readPackageLength();
  // directory + '/' + prefix + number + ".tmp", with prefix "inter" when none is given.
  static std::string generateFichierTemp(const std::string& directory, int number, const char* prefix = nullptr);

  static constexpr const char* kStateFileName = kStateFile;
  static constexpr const char* kStateSection = ::kStateSection;

 private:
  CInterConfiguration() = default;
  static const char* text(const std::optional<std::string>& field);
  const char* logged(const char* getter, const std::optional<std::string>& field) const;
  const char* loggedSecret(const char* getter, const std::optional<std::string>& field) const;
  void ensureStateLoaded();
  // The result of a save, with the error line that names the file when it failed.
  bool stateSaved(bool saved) const;
  // The named keys of those values, unknown numbers skipped.
  static std::vector<std::pair<std::string, std::string>> namedStateValues(
      std::initializer_list<std::pair<int32_t, std::string>> values);
  // The decimal number of a key beside the numbered ones; none when absent or no number.
  std::optional<int64_t> readNumber(const char* key) const;

  std::optional<std::string> m_proxy, m_userProxy, m_pswdProxy, m_url, m_extract, m_cible, m_cibleFullPath, m_nomNotes,
      m_pswdNotes, m_nomApp, m_pswdApp, m_langue, m_version, m_extractMode, m_flagFile, m_pathUpdateLocal,
      m_fileNameUpdateLocal, m_fileManagerPath;
  std::string m_zipFilePrefix;
  uint32_t m_toRecv = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kReceiveTimeoutMs);
  uint32_t m_toRecvDef = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kReceiveTimeoutDefaultMs);
  int32_t m_httpBufferSize = kDefaultHttpBufferSize;
  uint32_t m_transferRateFloor = kDefaultTransferRateFloor;
  uint32_t m_transferRateWindowMs = kDefaultTransferRateWindowMs;
  uint32_t m_retryDelayMs = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kRetryDelayMs);
  uint32_t m_retryWindowS = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kRetryWindowS);
  uint32_t m_retryAfterMaxS = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kRetryAfterMaxS);
  std::string m_pingHost = kDefaultPingHost;
  std::vector<std::string> m_mirrors;
  std::string m_scrambleKey = ondravel::hostkit::textSetting(ondravel::hostkit::TextKey::kScrambleKey).defaultValue;
  std::string m_sevenZipLibrary;
  bool m_consoleTrace = true;
  std::string m_caFile;
  bool m_requireHttps = false;
  int64_t m_maxUnpackedMb = 0;
  int64_t m_sevenZipMaxDictionaryMb = kDefaultSevenZipMaxDictionaryMb;
  int64_t m_unpackThreads = 0;
  uint32_t m_unpackPauseMs = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kUnpackPauseMs);
  int32_t m_rolloutBucket = ondravel::hostkit::kBucketDrawn;
  std::string m_channel = ondravel::hostkit::kDefaultChannel;
  std::string m_publicKey;
  bool m_requireIndex = true;
  std::vector<std::string> m_savedVersions;
  CFichierIni m_stateDocument;
  bool m_stateLoaded = false;
  std::string m_statePath;  // the file the document was loaded from
  static std::atomic<CInterConfiguration*> s_instance;
};

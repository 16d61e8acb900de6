#pragma once
// Every key of Ondravel.ini in one table: the fifteen of initOndravel (from its arguments or, for
// initOndravelLight, from the ini) and the keys always read from the ini. The configuration reads
// it once into its snapshot (config/SettingsSnapshot.h); a host reads the same rows (the host kit
// carries this header), so that both see a setting under the same section, key and default.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "hostkit/Channel.h"
#include "hostkit/PingHost.h"
#include "hostkit/UpdateSource.h"

namespace ondravel::hostkit {

// ROLLOUT_BUCKET's default: no bucket pinned, the installation's own drawn (hostkit/RolloutBucket.h).
inline constexpr int32_t kBucketDrawn = -1;

// X(id, section, key, default, capacity, meaning): a text, cut to capacity - 1 characters. The
// fifteen of initOndravel come first, in the order of its arguments.
#define OND_TEXT_SETTINGS(X)                                                                                    \
  X(kExtract, "Config", "EXTRACT", "", 256, "the working directory")                                            \
  X(kCible, "Config", "CIBLE", "", 256, "the target directory")                                                 \
  X(kFlagFile, "Config", "FLAG_FILE", "", 256, "the flag file")                                                 \
  X(kProxy, "Proxy", "PROXY", "", 256, "the HTTP proxy, host:port")                                             \
  X(kUserProxy, "Proxy", "USER_PROXY", "", 256, "the proxy user")                                               \
  X(kPswdProxy, "Proxy", "PSWD_PROXY", "", 256, "the proxy password, scrambled (ondravel scramble)")            \
  X(kUrlLancement, "Communication", "URL_LANCEMENT", "", 256, "the server URL")                                 \
  X(kNomNotes, "Communication", "NOM_NOTES", "", 256, "the server account")                                     \
  X(kMotDePasseNotes, "Communication", "MOT_DE_PASSE_NOTES", "", 256, "the server account's password")          \
  X(kNomApplication, "Communication", "NOM_APPLICATION", "", 256, "the application name")                       \
  X(kLangue, "Communication", "LANGUE", "", 256, "the language")                                                \
  X(kNumeroVersion, "Communication", "NUMERO_VERSION", "", 256, "the current version")                          \
  X(kExtractMode, "Config", "EXTRACT_MODE", "", 256, "the extraction mode (zip, rar, 7z, auto)")                \
  X(kLocalDir, "Config", "LOCAL_DIR", kInternetSource, 4096, "INTERNET or the local update directory")          \
  X(kLocalFilename, "Config", "LOCAL_FILENAME", "", 256, "the list file in the local directory")                \
  X(kFileManager, "Config", "FILE_MANAGER", "", 256, "the file-manager library")                                \
  X(kScrambleKey, "Config", "SCRAMBLE_KEY", "7", 256, "the base-36 digit of the proxy-password scrambling")     \
  X(kPingHost, "Communication", "PING_HOST", kDefaultPingHost, 256, "the reachability host, host or host:port") \
  X(kChannel, "Communication", "CHANNEL", kDefaultChannel, 256, "the release channel, a word")                  \
  X(kMirrors, "Communication", "MIRRORS", "", 4096, "the mirrors of the parts, base URLs separated by spaces")  \
  X(kSevenZipLibrary, "Config", "SEVENZIP_LIBRARY", "", 4096, "the 7-Zip engine")                               \
  X(kCaFile, "Security", "CA_FILE", "", 4096, "the PEM bundle of trusted certificates")                         \
  X(kPublicKey, "Security", "PUBLIC_KEY", "", 256, "the publisher's minisign public key")                       \
  X(kPublicKeyFile, "Security", "PUBLIC_KEY_FILE", "", 4096, "the publisher's minisign.pub file")

// X(id, section, key, default, minimum, maximum, warned): a number (its leading digits); one
// outside [minimum, maximum] gives the default, with a warning when warned.
#define OND_NUMBER_SETTINGS(X)                                                                       \
  X(kHttpBufferSize, "Test", "HTTP_BUFFER_SIZE", 3000, 1, 16 * 1024 * 1024, true)                    \
  X(kTransferRateFloor, "Test", "MIN_TRANSFER_RATE", 1024, 0, INT32_MAX, true)                       \
  X(kTransferRateWindowMs, "Test", "MIN_TRANSFER_RATE_WINDOW_MS", 60000, 0, INT32_MAX, true)         \
  X(kRetryDelayMs, "Communication", "RETRY_DELAY_MS", 1000, 0, 30000, true)                          \
  X(kRetryWindowS, "Communication", "RETRY_WINDOW_S", 120, 0, 86400, true)                           \
  X(kRetryAfterMaxS, "Communication", "RETRY_AFTER_MAX_S", 300, 0, 86400, true)                      \
  X(kReceiveTimeoutMs, "Test", "RECV_TIMEOUT_MS", 120000, INT32_MIN, INT32_MAX, false)               \
  X(kReceiveTimeoutDefaultMs, "Test", "RECV_TIMEOUT_DEFAULT_MS", 15000, INT32_MIN, INT32_MAX, false) \
  X(kConsoleTrace, "Config", "CONSOLE_TRACE", 1, INT32_MIN, INT32_MAX, false)                        \
  X(kRequireHttps, "Security", "REQUIRE_HTTPS", 0, INT32_MIN, INT32_MAX, false)                      \
  X(kRequireIndex, "Security", "REQUIRE_INDEX", 1, INT32_MIN, INT32_MAX, false)                      \
  X(kMaxUnpackedMb, "Config", "MAX_UNPACKED_MB", 0, 0, INT32_MAX, false)                             \
  X(kSevenZipMaxDictionaryMb, "Config", "SEVENZIP_MAX_DICTIONARY_MB", 256, 1, INT32_MAX, true)       \
  X(kUnpackThreads, "Config", "UNPACK_THREADS", 0, 0, 256, true)                                     \
  X(kUnpackPauseMs, "Test", "UNPACK_PAUSE_MS", 1000, 0, INT32_MAX, true)                             \
  X(kRolloutBucket, "Communication", "ROLLOUT_BUCKET", kBucketDrawn, kBucketDrawn, 9999, true)

#define OND_SETTING_ID(id, ...) id,
enum class TextKey : size_t { OND_TEXT_SETTINGS(OND_SETTING_ID) };
enum class NumberKey : size_t { OND_NUMBER_SETTINGS(OND_SETTING_ID) };
#undef OND_SETTING_ID

struct TextSetting {
  TextKey id;
  const char* section;
  const char* key;
  const char* defaultValue;
  size_t capacity;
  const char* meaning;
};

struct NumberSetting {
  NumberKey id;
  const char* section;
  const char* key;
  int32_t defaultValue;
  int32_t minimum;
  int32_t maximum;
  bool warned;
};

#define OND_TEXT_ROW(id, section, key, value, capacity, meaning) \
  TextSetting{TextKey::id, section, key, value, capacity, meaning},
#define OND_NUMBER_ROW(id, section, key, value, minimum, maximum, warned) \
  NumberSetting{NumberKey::id, section, key, value, minimum, maximum, warned},
inline constexpr TextSetting kTextSettings[] = {OND_TEXT_SETTINGS(OND_TEXT_ROW)};
inline constexpr NumberSetting kNumberSettings[] = {OND_NUMBER_SETTINGS(OND_NUMBER_ROW)};
#undef OND_TEXT_ROW
#undef OND_NUMBER_ROW

// The settings initOndravel takes as arguments: the first rows of kTextSettings.
inline constexpr size_t kArgumentCount = 15;
static_assert(static_cast<size_t>(TextKey::kLocalFilename) + 1 == kArgumentCount, "the fifteen come first");

// The row of a key.
constexpr const TextSetting& textSetting(TextKey id) { return kTextSettings[static_cast<size_t>(id)]; }
constexpr const NumberSetting& numberSetting(NumberKey id) { return kNumberSettings[static_cast<size_t>(id)]; }
// The default of a number, for the code that holds it before an initialisation reads it.
constexpr int32_t numberDefault(NumberKey id) { return numberSetting(id).defaultValue; }

}  // namespace ondravel::hostkit

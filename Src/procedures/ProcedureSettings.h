#pragma once
// What the procedures take of the settings of one initialisation, as plain values: the manager
// reads them from the configuration and hands them to a procedure when it makes it (the download
// procedure of a run) or calls it (the welcome request, discovery), so that no procedure reaches
// for the configuration itself. Their requests go through the client the manager hands them with
// these (procedures/AgentClient.h).
#include <string>
#include <vector>

#include "archive/UnpackSettings.h"
#include "hostkit/SettingsTable.h"

namespace ondravel::procedures {

struct Settings {
  /// LOCAL_DIR names the server: versions and packages come from URL_LANCEMENT.
  bool internet = true;
  /// MIRRORS: the base URLs the parts are asked of before URL_LANCEMENT, in their order.
  std::vector<std::string> mirrors;
  /// LOCAL_DIR as the configuration keeps it: a directory ending with its separator.
  std::string localDirectory;
  /// NUMERO_VERSION, the host's current version.
  std::string version;
  /// NOM_APPLICATION, which a package's trusted comment must name.
  std::string applicationName;
  /// The accepted public key's line ([Security]); empty: packages are not verified.
  std::string publicKey;
  /// [Security] REQUIRE_INDEX: with a key, a source without a release index is refused.
  bool requireIndex = true;
  /// LOCAL_FILENAME, the local source's list file in localDirectory, its release index beside it.
  std::string localListName;
  /// EXTRACT, the working directory.
  std::string extract;
  /// The extraction mode as the configuration keeps it (lower case, CInterConfiguration::kDoNothing
  /// for none).
  std::string extractMode;
  /// Where a fetched package is joined: this prefix + its file name + "." + extractMode.
  std::string packagePrefix;
  /// CIBLE, and its absolute path as the flag file names it.
  std::string target;
  std::string targetFullPath;
  /// FLAG_FILE.
  std::string flagFile;
  /// FILE_MANAGER: the library that stages versions; empty for a plain move.
  std::string fileManagerPath;
  /// What the unpackers are held to beyond the mode (extractMode): SEVENZIP_LIBRARY, CONSOLE_TRACE,
  /// MAX_UNPACKED_MB, SEVENZIP_MAX_DICTIONARY_MB and UNPACK_THREADS.
  std::string sevenZipLibrary;
  bool consoleTrace = true;
  unpackbounds::Limits unpackLimits;
  int64_t unpackThreads = 0;
  /// [Test] UNPACK_PAUSE_MS: the pause after each ZIP unpacking.
  uint32_t unpackPauseMs = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kUnpackPauseMs);
  /// The versions whose package the store holds, found at initialisation.
  std::vector<std::string> savedVersions;
  /// [Communication] ROLLOUT_BUCKET: the rollout bucket pinned, or hostkit::kBucketDrawn for the
  /// one the working directory keeps (drawn at the first version query).
  int32_t rolloutBucket = ondravel::hostkit::kBucketDrawn;
  /// [Communication] CHANNEL: the chain of versions the host follows; the index's versions of
  /// other chains are not offered.
  std::string channel = ondravel::hostkit::kDefaultChannel;

  /// The fetched package of a version of that file name, in the working directory.
  std::string fetchedPackage(const std::string& fileName) const { return packagePrefix + fileName + "." + extractMode; }
  /// The settings a version's unpacker is made with.
  UnpackSettings unpackSettings() const {
    return {extractMode, sevenZipLibrary, consoleTrace, unpackLimits, unpackThreads, unpackPauseMs};
  }
};

}  // namespace ondravel::procedures

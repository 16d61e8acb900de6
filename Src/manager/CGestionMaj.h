#pragma once
// The update manager behind the exports: initialisation, version queries, the download driver
// and the clean-up of the working zones. It holds the download run (base/DownloadRun.h) and hands
// it down to the procedures. The state keys named below are those of the state file
// (config/CInterConfiguration.h), written by its transitions (config/StateFile.h); the codes those
// of hostkit/Codes.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/DownloadRun.h"
#include "base/Outcome.h"
#include "config/CInterConfiguration.h"
#include "manager/WorkLock.h"
#include "procedures/AgentClient.h"
#include "procedures/CDownloadProc.h"
#include "procedures/CIntroProc.h"
#include "procedures/CVersionProc.h"
#include "procedures/IndexCheck.h"

namespace ondravel::config {
class SettingsSnapshot;
}

class CGestionMaj {
 public:
  static CGestionMaj* getInstance();
  static void releaseInstance();
  // closeOndravel's end: the configuration, then the manager, released; the next export that needs
  // them makes them anew.
  static void releaseWithConfiguration();
  virtual ~CGestionMaj();

  // The fifteen settings, in the order of initOndravel.
  struct Settings {
    const char* extract;
    const char* cible;
    const char* flagFile;
    const char* proxy;
    const char* userProxy;
    const char* pswdProxy;
    const char* urlLancement;
    const char* nomNotes;
    const char* motDePasseNotes;
    const char* nomApplication;
    const char* langue;
    const char* numeroVersion;
    const char* extractMode;
    const char* localDir;
    const char* localFilename;
  };
  // Stores the settings, prepares the zones and locks the working directory (manager::WorkLock);
  // kResultInitialisationFailed as result code when the zones are refused (ZoneSafety.h) or cannot
  // be created, another process holds the lock, or the public key that [Security] gives is refused
  // (no run starts then either). The rest of the initialisation runs in either case, ending with the
  // welcome request (CIntroProc::initProcedures), except when the key is refused (the request
  // carries the account: nothing goes out under settings known to be bad) or another process holds
  // the lock (its answer file would replace that process's). Writes no state key.
  void initConfiguration(const Settings& settings);
  // initConfiguration with the fifteen settings read from the ini file; a missing file is logged
  // by its path first (the zones are then refused as empty).
  void initConfigurationIni();
  // The zones of the configuration prepared (manager::prepareZones): true when they exist and CIBLE
  // carries its mark.
  bool setDirectories();
  // True once the last initialisation prepared the zones: only then may a run start, since a run
  // empties them.
  bool zonesPrepared() const { return m_zonesPrepared; }
  int32_t getHttpBufferSize() const { return m_httpBufferSize; }

  // Discovery (CVersionProc::searchNewVersions, which sends "DetermineVersion" and sets its
  // result code), then LISTE_VERSION: every listed name followed by '|'.
  void getAvailableVersion(uint32_t* count);
  // Copies the version's texts, cut to the capacities. Sends nothing, writes no state key.
  // kResultBadIndex as result code for an index outside the list (nothing copied then),
  // kResultBadBuffer for a missing or empty text buffer (the other fields still given).
  void getInfosVersion(int32_t index, char* name, uint32_t nameCapacity, char* info, uint32_t infoCapacity,
                       uint32_t* kind, uint32_t* blocking, uint32_t* saved);
  // LISTE_VERSION, from the current list (statefile::versionsListed).
  void storeListeVersion();

  // A download starts, before its thread: a new run (DownloadRun::begin), in transfer from now on.
  void beginRun() { m_run.begin(); }
  // The download thread could not be created: the run is over before it began.
  void abandonRun() { m_run.setInTransfer(0); }
  // Asks the run in progress to stop (closeDownload, closeOndravel, the library's unload). Without
  // a manager there is no run: nothing is created for it.
  static void requestStop();

  // The run, on the download thread: VERSION_CIBLE (statefile::targetChosen), then the target's
  // index (findTarget), the release index (a refusal: kVersionFailed with its index code, nothing
  // touched), the clean-up (cleanDirectories) and each version from the first up to the
  // target (from the last whole tree before a blocking version, chooseFirstVersion), a blocking one or a failure
  // (manager::runVersions: CDownloadProc::downloadVersion, which sends the file-list and confirmation agents, or
  // decompressOnly for a stored one), with CURRENT_VERSION naming the version in progress (statefile::versionStarts)
  // and the run resuming the version the state file names. A stop request ends the thread before a version
  // (StopPoint::BetweenVersions). A run whose outcome stays kOk ends with flushTempFile. On failure: kTargetNotListed
  // (first-error rule; no directory touched), kZonesNotPrepared (nothing processed, the state kept), the failed
  // version's code, with the state keys as its file loop left them, or kStateNotSaved when a state key could not be
  // saved (VERSION_CIBLE: nothing touched; the clean-up's keys: nothing processed; CURRENT_VERSION: that version not
  // begun; the end: everything staged).
  void downloadUntil(std::string target);
  // Positions of the run (1-based; 0 for none) and the steps of the version in progress.
  void getAvanceMaj(uint32_t* targetPosition, uint32_t* currentPosition, uint32_t* stepsTotal,
                    uint32_t* stepsDone) const;
  // The run's in-transfer flag: 1 from the start of a run until its end.
  int32_t getInTransfert() const { return m_run.inTransfer(); }
  CVersionProc* getVersionProc() const { return m_versionProc.get(); }

  // The zones of the configuration cleaned for a run of the versions from the run's current index
  // up to the target (manager::cleanZones): success, kZonesNotPrepared or kStateNotSaved. Publishes nothing.
  Outcome cleanDirectories();
  // The clean end of a run: removes the last answer file, then statefile::runEnds. False when the
  // state file could not be written.
  bool flushTempFile();
  // Finds the target in the version list and records its index; true when it is listed.
  bool findTarget(const std::string& target);

  static constexpr const char* kIniFile = "./Ondravel.ini";
  // Names kept in the 256-byte buffers of a run.
  static constexpr size_t kNameCapacity = 256;

 private:
  CGestionMaj();
  // An error line naming kIniFile, as an absolute path, when the current directory has none.
  static void logMissingIni();
  // initConfiguration and initConfigurationIni from the values they read.
  void initialise(const ondravel::config::SettingsSnapshot& settings);
  // [Security] PUBLIC_KEY or PUBLIC_KEY_FILE into the configuration; false, logged, when a key is
  // given and refused.
  bool readPublicKey(const ondravel::config::SettingsSnapshot& settings);
  // Whether every mirror of [Communication] MIRRORS names a server as URL_LANCEMENT does
  // (httptext::isServerUrl); false, logged with the first refused one.
  static bool mirrorsAccepted(const std::vector<std::string>& mirrors);
  // CHANNEL must be a word (hostkit::isChannelName): else false, the setting named in the log.
  static bool channelAccepted(const std::string& channel);
  // After the target is found: the release index (IndexCheck::refresh: refused, the run ends with
  // its refusal, nothing touched), the clean-up, then the version loop (manager::runVersions); the
  // run's outcome.
  Outcome runFromIndex();
  // The run's current index set to the first version it processes (manager::firstVersionToRun),
  // the versions it skips logged; until then the run has none in progress.
  void chooseFirstVersion();

  std::unique_ptr<CIntroProc> m_introProc;
  std::unique_ptr<CVersionProc> m_versionProc;
  // Outlives every run: the host's thread reads it at any time through the status export.
  ondravel::base::DownloadRun m_run;
  // The release index of the last version query or run, which the run's procedures hold to.
  ondravel::procedures::IndexCheck m_index;
  int32_t m_httpBufferSize = CInterConfiguration::kDefaultHttpBufferSize;
  bool m_zonesPrepared = false;
  // Held from an initialisation that prepared the zones until the manager is released: a
  // re-initialisation on the same directory keeps it, one on another directory moves it.
  ondravel::manager::WorkLock m_workLock;
  static std::atomic<CGestionMaj*> s_instance;
};

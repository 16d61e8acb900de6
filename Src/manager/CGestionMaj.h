#pragma once
// The update manager behind the exports: initialisation, version queries, the download driver
// and the clean-up of the working zones.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "config/CInterConfiguration.h"
#include "procedures/CDownloadProc.h"
#include "procedures/CIntroProc.h"
#include "procedures/CVersionProc.h"

class CGestionMaj {
 public:
  static CGestionMaj* getInstance();
  static void releaseInstance();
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
  // Stores the settings and prepares the zones; -1000 as result code when the zones are refused
  // (ZoneSafety.h) or cannot be created. The rest of the initialisation runs in either case.
  void initConfiguration(const Settings& settings);
  void initConfigurationIni();
  // Checks the zones, then creates the missing ones; nothing is created when they are refused.
  // 1 when the zones exist, 0 otherwise.
  int32_t setDirectories();
  // True once the last initialisation prepared the zones: only then may a run start, since a run
  // empties them.
  bool zonesPrepared() const { return m_zonesPrepared; }
  int32_t getHttpBufferSize() const { return m_httpBufferSize; }

  void getAvailableVersion(uint32_t* count);
  void getInfosVersion(int32_t index, char* name, uint32_t nameCapacity, char* info, uint32_t infoCapacity,
                       uint32_t* kind, uint32_t* blocking, uint32_t* saved);
  void storeListeVersion();
  void storeTargetVersion(const std::string& name);
  void getSavedCurrentVersion(std::string& name, size_t capacity);

  void downloadUntil(std::string target);
  void getAvanceMaj(uint32_t* targetPosition, uint32_t* currentPosition, uint32_t* stepsTotal,
                    uint32_t* stepsDone) const;
  int32_t getInTransfert() const { return m_downloadProc->getInTransfert(); }
  CDownloadProc* getDownloadProc() const { return m_downloadProc.get(); }
  CVersionProc* getVersionProc() const { return m_versionProc.get(); }

  int32_t cleanDirectories();
  void flushTempFile();
  // Finds the target in the version list and records its index; 1 when it is listed.
  int32_t findTarget(const std::string& target);

  static constexpr const char* kIniFile = "./Ondravel.ini";
  // Names kept in the 256-byte buffers of a run.
  static constexpr size_t kNameCapacity = 256;

 private:
  CGestionMaj();
  void readOwnSettings();
  void buildSavedVersions();
  void runVersions(const std::string& previousVersion);
  bool shouldPurgeFirstZone();

  std::unique_ptr<CIntroProc> m_introProc;
  std::unique_ptr<CVersionProc> m_versionProc;
  std::unique_ptr<CDownloadProc> m_downloadProc;
  std::atomic<int32_t> m_currentIndex{0};
  std::atomic<int32_t> m_iIndiceTargetMaj{0};
  int32_t m_httpBufferSize = CInterConfiguration::kDefaultHttpBufferSize;
  bool m_zonesPrepared = false;
  static std::atomic<CGestionMaj*> s_instance;
};

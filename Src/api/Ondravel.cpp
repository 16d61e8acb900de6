// The eleven exports, the load and unload hooks and the download thread.
#include "Ondravel.h"

#include <log4cxx/level.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/Text.h"
#include "manager/CGestionMaj.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Thread.h"
#include "platform/VersionResource.h"

namespace {

constexpr size_t kModulePathCapacity = 1024;

// The download thread; null when none was started or once it has been seen ended. Only the
// host's calling thread touches it. The hooks run outside the library's static lifetime, so it is
// built on first use and never destroyed: the unload hook decides its fate.
std::unique_ptr<platform::Thread>& downloadThread() {
  static auto* const thread = new std::unique_ptr<platform::Thread>();
  return *thread;
}
std::string& hostPath() {
  static std::string* const path = new std::string();
  return *path;
}

std::string bounded(std::string text, size_t capacity) {
  if (text.size() >= capacity) text.resize(capacity - 1);
  return text;
}

// The component's directory: its path up to the last separator, "./" without one.
std::string componentDirectory(const std::string& componentPath) {
  const std::string::size_type separator = platform::lastSeparator(componentPath);
  if (separator == std::string::npos) return std::string(".") + platform::kPathSeparator;
  return componentPath.substr(0, separator);
}

bool isThreadRunning();

// Built once logging works, so that its destructor runs at exit before those of log4cxx's statics
// created so far (every level included): a download thread the host left running stops logging.
struct ExitGuard {
  ~ExitGuard() {
    if (downloadThread() && downloadThread()->exitCode() == platform::kStillActive) C_Logger::closeForExit();
  }
};

__attribute__((constructor)) void onProcessAttach() {
  hostPath() = bounded(platform::executablePath(), kModulePathCapacity);
  const std::string componentPath =
      bounded(platform::modulePath(reinterpret_cast<const void*>(&onProcessAttach)), kModulePathCapacity);
  C_Logger::setConfigDirectory(componentDirectory(componentPath));
  OND_LOG_DEBUG("DllMain", "DLL_PROCESS_ATTACH : " + hostPath());
  OND_LOG_INFO("DllMain", "Log initialisé");
  // Not a no-op: it builds every level before the guard below, so that at exit no level is gone
  // while the guard still lets a running download thread log.
  for (const auto& level : {log4cxx::Level::getTrace(), log4cxx::Level::getDebug(), log4cxx::Level::getInfo(),
                            log4cxx::Level::getWarn(), log4cxx::Level::getError(), log4cxx::Level::getFatal()})
    (void)level;
  static ExitGuard exitGuard;
  CErreur::getInstance();
}

// Linux runs this hook while other threads of the host still run: a download thread that the host
// did not close still uses the status record, the manager and the logger, so they stay alive then.
__attribute__((destructor)) void onProcessDetach() {
  OND_LOG_DEBUG("DllMain", "DLL_PROCESS_DETACH : " + hostPath());
  if (downloadThread() && downloadThread()->exitCode() == platform::kStillActive) {
    CGestionMaj::requestStop();
    return;
  }
  downloadThread().reset();
  CErreur::releaseInstance();
  CGestionMaj::releaseInstance();
  C_Logger::releaseInstance();
}

bool isThreadRunning() {
  static const char* const kOperation = "isThreadRunning";
  if (!downloadThread()) return false;
  const uint32_t code = downloadThread()->exitCode();
  if (code == platform::kStillActive) {
    OND_LOG_INFO(kOperation, "le thread est en cours d'exécution");
    return true;
  }
  // 0 (the end of a run, or a stop between parts) and 1 (a stop between versions) are the
  // thread's normal ends: only another code is an error.
  const std::string ended = "code de retour du thread : " + std::to_string(code);
  if (code == 0 || code == 1)
    OND_LOG_INFO(kOperation, ended);
  else
    OND_LOG_ERROR_REPORT(kOperation, ended);
  downloadThread().reset();
  return false;
}

enum class Guard { None, Idle };
enum class Result { Reset, Keep };

// The frame every export but the status, stop and version ones shares: banner, result code 1,
// the guard against a running download, the work, the trace. No exception leaves it.
template <typename Work>
void exportFrame(const char* name, const std::string& banner, Guard guard, Result result, Work&& work) {
  CErreur* erreur = CErreur::getInstance();
  OND_LOG_DEBUG(name, banner);
  if (result == Result::Reset) erreur->setResultCode(code::kResultSuccess);
  try {
    if (guard == Guard::Idle && isThreadRunning()) {
      OND_LOG_ERROR_REPORT(name, "un thread est déjà actif");
      erreur->setResultCode(code::kResultBusy);
    } else {
      work();
    }
  } catch (const std::exception& e) {
    OND_LOG_ERROR_REPORT(name, std::string("exception : ") + e.what());
  } catch (...) {
    OND_LOG_ERROR_REPORT(name, "exception inconnue");
  }
  erreur->traceErreur(name);
}

uint32_t runDownload(const std::string& target) {
  OND_LOG_DEBUG("download", "<-- download");
  CGestionMaj::getInstance()->downloadUntil(target);
  OND_LOG_DEBUG("download", "download -->");
  return 0;
}

std::string versionStringPath() {
  std::string translation;
  char path[64];
  if (platform::queryVersionValue("\\VarFileInfo\\Translation", translation) && translation.size() == 4) {
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(translation[i])); };
    // Little-endian language then code page: high byte of each first.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%02X%02X%02X%02X\\%s", byte(1), byte(0), byte(3), byte(2),
                  "FileVersion");
  } else {
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X04B0\\%s", platform::getUserDefaultLanguage(),
                  "FileVersion");
  }
  return path;
}

}  // namespace

extern "C" {

ONDRAVEL_API void initOndravel(const char* extract, const char* cible, const char* flagFile, const char* proxy,
                               const char* userProxy, const char* pswdProxy, const char* urlLancement,
                               const char* nomNotes, const char* motDePasseNotes, const char* nomApplication,
                               const char* langue, const char* numeroVersion, const char* extractMode,
                               const char* localDir, const char* localFilename) {
  exportFrame("initOndravel", "ONDRAVEL_API INITIALISATION DU COMPOSANT", Guard::Idle, Result::Reset, [&] {
    CGestionMaj::getInstance()->initConfiguration({extract, cible, flagFile, proxy, userProxy, pswdProxy, urlLancement,
                                                   nomNotes, motDePasseNotes, nomApplication, langue, numeroVersion,
                                                   extractMode, localDir, localFilename});
  });
}

ONDRAVEL_API void initOndravelLight(void) {
  exportFrame("initOndravelLight", "ONDRAVEL_API INITIALISATION DU COMPOSANT (.INI)", Guard::Idle, Result::Reset,
              [] { CGestionMaj::getInstance()->initConfigurationIni(); });
}

ONDRAVEL_API void closeOndravel(void) {
  static const char* const kName = "closeOndravel";
  exportFrame(kName, "ONDRAVEL_API FERMETURE DU COMPOSANT", Guard::None, Result::Reset, [] {
    if (downloadThread()) {
      CGestionMaj::requestStop();
      if (downloadThread()->wait()) {
        OND_LOG_INFO(kName, "Fermeture fin du thread de téléchargement");
      } else {
        OND_LOG_INFO(kName, "Fermeture en échec (thread inexistant ?)");
      }
      downloadThread().reset();
    }
    CGestionMaj::releaseWithConfiguration();
  });
}

ONDRAVEL_API void getVersionCount(uint32_t* count) {
  static const char* const kName = "getVersionCount";
  exportFrame(kName, "ONDRAVEL_API RECUPERATION DE LA LISTE DES VERSIONS A TELECHARGER", Guard::Idle, Result::Reset,
              [&] {
                uint32_t found = 0;
                CGestionMaj::getInstance()->getAvailableVersion(&found);
                if (count) *count = found;
                OND_LOG_INFO(kName, "Nb versions :" + std::to_string(found));
              });
}

ONDRAVEL_API void getVersionInfo(int32_t index, char* name, uint32_t nameCapacity, char* info, uint32_t infoCapacity,
                                 uint32_t* kind, uint32_t* blocking, uint32_t* saved) {
  exportFrame("getVersionInfo", "ONDRAVEL_API RECUPERATION DES INFOS DE LA VERSION " + std::to_string(index),
              Guard::Idle, Result::Reset, [&] {
                CGestionMaj::getInstance()->getInfosVersion(index, name, nameCapacity, info, infoCapacity, kind,
                                                            blocking, saved);
              });
}

ONDRAVEL_API void downloadUntil(const char* targetVersion) {
  static const char* const kName = "downloadUntil";
  exportFrame(kName, "ONDRAVEL_API CREATION DU THREAD DE TELECHARGEMENT", Guard::Idle, Result::Reset, [&] {
    std::string target = str(targetVersion);
    OND_LOG_INFO(kName, "téléchargement jusqu'à la version " + target);
    CGestionMaj* manager = CGestionMaj::getInstance();
    // A run empties its zones: without zones that the last initialisation prepared, it would empty
    // whatever the settings happen to name, the root directory for an empty one.
    if (!manager->zonesPrepared()) {
      OND_LOG_ERROR_REPORT(kName,
                           "Erreur downloadUntil() -> zones de travail non préparées par une initialisation "
                           "réussie, téléchargement non lancé");
      CErreur::getInstance()->setErrorCode(code::kZonesNotPrepared, code::kNoDetail);
      return;
    }
    manager->beginRun();
    downloadThread() = platform::Thread::create([target] { return runDownload(target); });
    if (downloadThread()) {
      OND_LOG_INFO(kName, "Thread et téléchargement lancé");
    } else {
      manager->abandonRun();
      CErreur::getInstance()->setResultCode(code::kResultThreadNotCreated);
    }
  });
}

ONDRAVEL_API void closeDownload(void) {
  OND_LOG_DEBUG("closeDownload", "ONDRAVEL_API FERMETURE DU TELECHARGEMENT");
  CGestionMaj::requestStop();
}

ONDRAVEL_API void getStatusOndravel(uint32_t* inTransfer, uint32_t* total, uint32_t* number, uint32_t* stepsTotal,
                                    uint32_t* stepsDone) {
  OND_LOG_DEBUG("getStatusOndravel", "ONDRAVEL_API getStatusOndravel");
  try {
    CGestionMaj* manager = CGestionMaj::getInstance();
    if (inTransfer) *inTransfer = static_cast<uint32_t>(manager->getInTransfert());
    manager->getAvanceMaj(total, number, stepsTotal, stepsDone);
  } catch (...) {
    OND_LOG_ERROR_REPORT("getStatusOndravel", "exception inconnue");
  }
}

ONDRAVEL_API void getResultOndravel(int32_t* result) {
  static const char* const kName = "getResultOndravel";
  exportFrame(kName, "ONDRAVEL_API getResultOndravel", Guard::None, Result::Keep, [&] {
    CErreur* erreur = CErreur::getInstance();
    // The thread's end is seen first, so that codes read after it are those of the finished run
    // (read before, a failure set in the run's last moment would be reported as a success).
    const bool running = isThreadRunning();
    const int32_t r = erreur->getResultCode(), p = erreur->getPrimaryCode();
    // While the thread runs, or after a failed call, the result code itself; else the work's
    // failure, or 0 while nothing is done.
    int32_t value = r;
    if (!running && r >= code::kResultNothingYet) {
      if (p < code::kNothingYet) {
        value = p;
      } else if (r < code::kResultSuccess || p < code::kOk) {
        value = code::kResultNothingYet;
      }
    }
    if (result) *result = value;
    OND_LOG_INFO(kName, "code de retour : " + std::to_string(value));
  });
  CErreur::getInstance()->setResultCode(code::kResultSuccess);
}

ONDRAVEL_API void getResultOndravelEx(int32_t* result, int32_t* primary, int32_t* secondary) {
  static const char* const kName = "getResultOndravelEx";
  exportFrame(kName, "ONDRAVEL_API getResultOndravelEx", Guard::None, Result::Keep, [&] {
    CErreur* erreur = CErreur::getInstance();
    const int32_t r = erreur->getResultCode();
    const bool running = isThreadRunning();
    const int32_t p = running ? code::kNothingYet : erreur->getPrimaryCode();
    const int32_t s = running ? code::kNoDetail : erreur->getSecondaryCode();
    if (result) *result = r;
    if (primary) *primary = p;
    if (secondary) *secondary = s;
    OND_LOG_INFO(kName,
                 "codes de retour : " + std::to_string(r) + " | " + std::to_string(p) + " / " + std::to_string(s));
  });
  CErreur::getInstance()->setResultCode(code::kResultSuccess);
}

ONDRAVEL_API void getVersionDLL(char* buffer) {
  static const char* const kName = "getVersionDLL";
  OND_LOG_DEBUG(kName, "ONDRAVEL_API getVersionDLL");
  if (!buffer) return;
  std::string version;
  if (platform::queryVersionValue(versionStringPath(), version))
    std::memcpy(buffer, version.c_str(), version.size() + 1);
  OND_LOG_INFO(kName, "La version d'Ondravel est : " + version);
}

}  // extern "C"

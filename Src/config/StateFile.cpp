#include "config/StateFile.h"

#include "base/Log.h"

namespace ondravel::config::statefile {

namespace {
// A file-list line holds at most 1023 characters; a version name at most 255.
constexpr size_t kLineCapacity = 1024;
constexpr size_t kVersionCapacity = 256;
constexpr size_t kCloseCapacity = 512;

CInterConfiguration* configuration() { return CInterConfiguration::getInstance(); }

std::string recorded(int32_t key, size_t capacity) {
  std::string value;
  configuration()->readDataToDatFile(key, value, capacity);
  return value;
}
}  // namespace

bool targetChosen(const std::string& version) {
  OND_LOG_ENTRY("CGestionMaj::storeTargetVersion");
  return configuration()->writeDataToDatFile(kVersionCible, version);
}

bool versionsListed(const std::string& names) { return configuration()->writeDataToDatFile(kListeVersion, names); }

bool runBegins(bool workingDirectoryPurged) {
  if (!workingDirectoryPurged) return configuration()->writeDataToDatFile(kFermeture, "");
  return configuration()->writeDataToDatFile({{kFichierEnCours, ""}, {kCurrentVersion, ""}, {kFermeture, ""}});
}

bool versionStarts(const std::string& version, bool afresh) {
  if (!afresh) return configuration()->writeDataToDatFile(kCurrentVersion, version);
  return configuration()->writeDataToDatFile({{kCurrentVersion, version}, {kFichierEnCours, ""}});
}

bool partBegins(const PartStart& start, const PartRecord& record) {
  OND_LOG_ENTRY("CDownloadProc::storeCurrentDownloadFile");
  return configuration()->writePartStart(
      {{kFichierEnCours, start.line}, {kEmpreinteListe, start.listFingerprint}, {kFermeture, kCloseResumePossible}},
      record, start.packageLength);
}

bool stopBetweenParts() {
  OND_LOG_INFO("CDownloadProc::traiteFichier", "On quitte le thread de téléchargement (paquet)!!!");
  return configuration()->writeDataToDatFile(kFermeture, kClosePartial);
}

bool stopBetweenVersions() {
  OND_LOG_INFO("CGestionMaj::downloadUntil", "On quitte le thread de téléchargement (M@J)!!!");
  return configuration()->writeDataToDatFile(
      {{kFichierEnCours, ""}, {kCurrentVersion, ""}, {kFermeture, kClosePartial}});
}

bool runEnds() {
  return configuration()->writeDataToDatFile({{kFichierEnCours, ""},
                                              {kVersionCible, ""},
                                              {kCurrentVersion, ""},
                                              {kListeVersion, ""},
                                              {kFermeture, kCloseDone}});
}

PartRecord partRecord() { return configuration()->readPartRecord(); }

bool recordPart(const PartRecord& record) { return configuration()->writePartRecord(record); }

std::string recordedFile() {
  OND_LOG_ENTRY("CDownloadProc::getLastCurrentDownloadFile");
  return recorded(kFichierEnCours, kLineCapacity);
}

std::string recordedListFingerprint() { return recorded(kEmpreinteListe, kLineCapacity); }

std::optional<int64_t> recordedPackageLength() { return configuration()->readPackageLength(); }

std::string recordedVersion() { return recorded(kCurrentVersion, kVersionCapacity); }

std::optional<std::string> recordedClose() {
  if (!configuration()->isInDatFile(kFermeture)) return std::nullopt;
  return recorded(kFermeture, kCloseCapacity);
}

}  // namespace ondravel::config::statefile

#pragma once
// The state file of the working directory (Kestrand.dat, section TELECHARGEMENT), changed by the
// run's named transitions, each one save: the file holds the state before it or all of the state
// after it. The keys are those of config/CInterConfiguration.h. A transition whose save fails
// returns false after the configuration's error line that names the file; the document in memory,
// which a later run of this process reads, holds the new state all the same. Lines that go with a
// transition keep the names of the operations that have always logged them.
#include <cstdint>
#include <optional>
#include <string>

#include "config/CInterConfiguration.h"

namespace ondravel::config::statefile {

using PartRecord = CInterConfiguration::PartRecord;

/// The values of FERMETURE, how the last run left the working directory: stopped at a stop point,
/// cut while a part may be resumed, or ended with every version processed. A run that begins
/// empties it. REPRISE_IMPOSSIBLE, which earlier releases wrote between a part's reception and
/// the next part's beginning, is still read: such a working directory is never resumed.
inline constexpr const char* kClosePartial = "PARTIELLE";
inline constexpr const char* kCloseResumePossible = ::kCloseResumePossible;
inline constexpr const char* kCloseResumeImpossible = ::kCloseResumeImpossible;
inline constexpr const char* kCloseDone = "FIN_OK";

/// The target of a run is chosen: VERSION_CIBLE.
[[nodiscard]] bool targetChosen(const std::string& version);
/// Discovery listed the versions: LISTE_VERSION, each name followed by '|'.
[[nodiscard]] bool versionsListed(const std::string& names);
/// The zones of a run are ready: FERMETURE emptied; when the working directory was purged, also
/// FICHIER_EN_COURS and CURRENT_VERSION, so that nothing of the interrupted run is resumed.
[[nodiscard]] bool runBegins(bool workingDirectoryPurged);
/// A version starts: CURRENT_VERSION; for a version downloaded afresh, FICHIER_EN_COURS emptied.
[[nodiscard]] bool versionStarts(const std::string& version, bool afresh);
/// Where a part of a version begins: its file-list line, the fingerprint of the list the line
/// comes from, and the bytes the version's package holds before the part (the parts before it,
/// joined).
struct PartStart {
  std::string line;
  std::string listFingerprint;
  int64_t packageLength = 0;
};
/// A part begins: FICHIER_EN_COURS, EMPREINTE_LISTE, TAILLE_PAQUET, the part's record (PARTIE_URL,
/// PARTIE_VALIDATEUR, PARTIE_TAILLE) and FERMETURE "REPRISE_POSSIBLE", the run's one save for the
/// part: a run cut from then on resumes at that line, with the package cut back to that length
/// (what a cut join of the part left after it goes), and the part's file by its record.
[[nodiscard]] bool partBegins(const PartStart& start, const PartRecord& record);
/// A stop request seen before a part: FERMETURE "PARTIELLE", FICHIER_EN_COURS and EMPREINTE_LISTE
/// kept, so that the next run resumes the version at that part.
[[nodiscard]] bool stopBetweenParts();
/// A stop request seen before a version: FICHIER_EN_COURS and CURRENT_VERSION emptied, FERMETURE
/// "PARTIELLE", so that the next run purges the working directory and starts again.
[[nodiscard]] bool stopBetweenVersions();
/// A run ends with every version processed: FICHIER_EN_COURS, VERSION_CIBLE, CURRENT_VERSION and
/// LISTE_VERSION emptied, FERMETURE "FIN_OK".
[[nodiscard]] bool runEnds();

/// The record of the part whose transfer may go on (PARTIE_URL, PARTIE_VALIDATEUR,
/// PARTIE_TAILLE): empty, length 0, when absent or unreadable.
PartRecord partRecord();
/// Keeps the record of a part, in one save.
[[nodiscard]] bool recordPart(const PartRecord& record);

/// FICHIER_EN_COURS as recorded, at most 1023 characters.
std::string recordedFile();
/// EMPREINTE_LISTE as recorded.
std::string recordedListFingerprint();
/// TAILLE_PAQUET as recorded; none in a state file of an earlier release, whose package held
/// exactly the parts before FICHIER_EN_COURS when it said REPRISE_POSSIBLE.
std::optional<int64_t> recordedPackageLength();
/// CURRENT_VERSION as recorded, at most 255 characters.
std::string recordedVersion();
/// FERMETURE as recorded, at most 511 characters; none when the state file has no such key (no
/// run has used the working directory yet).
std::optional<std::string> recordedClose();

}  // namespace ondravel::config::statefile

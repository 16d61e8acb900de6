#pragma once
// Downloads, confirms and stages one version at a time, on the download thread, for the run the
// manager hands down (its resume flag, predecessor and stop request). The manager makes one for
// each run, with the settings of the initialisation the run goes by. The state keys named below
// are those of the state file (config/CInterConfiguration.h), written by its transitions
// (config/StateFile.h); the codes those of hostkit/Codes.h.
#include <functional>
#include <string>

#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"
#include "base/DownloadRun.h"
#include "base/Outcome.h"
#include "http/CHttp.h"
#include "http/PartResume.h"
#include "procedures/AgentClient.h"
#include "procedures/DeltaFetch.h"
#include "procedures/IndexCheck.h"
#include "procedures/PartBeginning.h"
#include "procedures/PartSources.h"
#include "procedures/ProcedureSettings.h"
#include "procedures/ReceivedHashes.h"
#include "procedures/VersionStaging.h"

// The requests of a version go through the client the caller gives, the run's. Everything a
// version brings is held against the release index the run checked as it started (IndexCheck,
// given at construction; with none in use every check holds): its file list (kIndexNotNamed), each
// part's size while it arrives and its digest once it has (before the
// next part is asked for), the joined or copied package before its signature is verified
// (kIndexMismatch), and its place after the run's predecessor (kIndexRolledBack); each refusal
// (kVersionFailed, its index code), published, and the refused file deleted.
class CDownloadProc {
 public:
  using Settings = ondravel::procedures::Settings;
  using DownloadRun = ondravel::base::DownloadRun;
  using AgentClient = ondravel::procedures::AgentClient;
  using Transfer = CHttp::Transfer;

  CDownloadProc(Settings settings, const ondravel::procedures::IndexCheck& index);
  ~CDownloadProc();
  CDownloadProc(const CDownloadProc&) = delete;
  CDownloadProc& operator=(const CDownloadProc&) = delete;

  // One version to fetch: clears the record, then getFileListToDownload and the confirmation
  // (isValidVersion). Writes what the file loop writes. Returns the version's outcome as published:
  // on a failed fetch the transport's code, else kVersionFailed; after a staged version, what the
  // confirmation's request left (a failed confirmation is only logged, yet its code stands).
  Outcome downloadVersion(AgentClient& client, DownloadRun& run, CMajElement* element);
  // One version whose package is stored: clears the record and stages the package again
  // (VersionStaging::extractVersion), progress 0 to 100. Sends nothing. kStoredVersionFailed on
  // failure, the progress then left at the unpacker's last value. With a public key, the package
  // is verified against the signature beside it first, the run's predecessor as the one it may
  // name: a refusal gives (kStoredVersionFailed, its signature code) and deletes both
  // (procedures/PackageSignature.h).
  Outcome decompressOnly(const DownloadRun& run, CMajElement* element);
  // A stored package that is not the one the index names for its version (the version was
  // published again) is deleted, its signature too, and the version no longer marked saved: it is
  // fetched anew. True when it was dropped.
  bool dropStalePackage(CMajElement* element);
  // Despite its name, checks nothing: sends the confirmation agent "ConfirmeTelechargement" for
  // the version, telling the server it was received. The request's transfer (AgentClient::fetch),
  // which the transport publishes. Writes no state key.
  Transfer isValidVersion(AgentClient& client, CMajElement* element);

  // Internet: sends the file-list agent "URLVersion", with a public key then the signature agent
  // "SignatureVersion" (checked before any part), fetches every listed file (traiteFichier),
  // verifies the joined package (its trusted comment may name the run's predecessor) and stages it
  // (VersionStaging::extractVersion); a signature's refusal gives (kVersionFailed, its signature
  // code), published, with the package and signature deleted. Local: copies the package from the
  // local directory into MajListe (procedures/LocalPackage.h, progress 0 to 70, 100 once staged
  // or failed) and stages it; the version is marked saved. Success, or the failure: the file-list
  // request's outcome (published by the transport), the file loop's, or kVersionFailed (not
  // published) when the package could not be copied or staged.
  Outcome getFileListToDownload(AgentClient& client, DownloadRun& run, CMajElement* element);
  // The file loop over the answer at listPath (removed at the end): each listed file is fetched
  // (three attempts) and appended to the package, from the recorded file on when the run resumes
  // (the run's resume flag is cleared at the first file not skipped; the package cut back to the
  // parts before it, PartBeginning::resumedPackage). Each file's one save, statefile::partBegins,
  // comes with its answer's header, or as the file ends without one (PartBeginning).
  // A stop request ends the thread there (StopPoint::BetweenParts), and also during a file's
  // transfer, given up within about a second: the state keys then say what they say before that
  // file, and its part file stays as far as it was received. The record starts at kOk. Success
  // when every file was joined; on failure, and published as such, the transport's outcome of the
  // last attempt (kSocketError with 10022 for a line that leads off the server or a URL beyond
  // 1023 characters, nothing sent); kStateNotSaved, published, when a state key could not be saved
  // (the state file's line logged; that file is not fetched, or not joined); kVersionFailed, not
  // published, when the loop itself failed (list unreadable or without a file line, a merge
  // failed): the record then holds what the last request left. The state keys are left as the
  // failing file wrote them, for a resume.
  // hashes, when given, observes the parts as they arrive (ReceivedHashes): each part is checked
  // by its hashes, and they hold the package's once the loop ends.
  Outcome traiteFichier(AgentClient& client, DownloadRun& run, CMajElement* element, const std::string& listPath,
                        ondravel::procedures::ReceivedHashes* hashes = nullptr);

 private:
  // A part that a file-list line names: its line number, its part file, the most bytes that
  // file may hold (AnswerFile::kUnbounded when nothing bounds it), and the hashes that observe it
  // as it arrives (none: its file is read for its check).
  struct ListedPart {
    std::string line;
    int32_t number = 0;
    std::string path;
    int64_t bound = 0;
    ondravel::procedures::ReceivedHashes* hashes = nullptr;
  };
  // A part's outcome, from the source that brought it or the last one tried; stopped: given up at
  // the run's stop request.
  struct PartFetch {
    Outcome outcome;
    bool stopped = false;
  };
  // The part from its sources (PartSources): the mirrors not skipped, then URL_LANCEMENT; its
  // arrival checked (checkPart). The part's beginning is saved through it (PartBeginning).
  PartFetch fetchPart(AgentClient& client, const DownloadRun& run, const CMajElement* element, const ListedPart& part,
                      ondravel::procedures::PartBeginning& beginning);
  // The part from the source at base (a mirror's, or URL_LANCEMENT with the server's account).
  PartFetch fetchPartFrom(AgentClient& client, const DownloadRun& run, const CMajElement* element,
                          const ListedPart& part, const std::string& base,
                          ondravel::procedures::PartBeginning& beginning);
  // The part's URL below base: kRefusedRequest, published, for a line that leads off it or a URL
  // beyond 1023 characters.
  static Outcome partUrl(AgentClient& client, const std::string& base, const ListedPart& part, std::string& url);
  // The part's transfer, resumed from the record given, given up at the request's interruption;
  // the part's beginning saved with the record of a whole answer, before its entity.
  static Transfer downloadPart(AgentClient& client, const CHttp::Request& request, const ListedPart& part,
                               const PartResume::PartRecord& recorded, ondravel::procedures::PartBeginning& beginning);
  // The bytes of the package before the part of that line: none before the first one.
  static int64_t joinedLength(const std::string& package, int32_t lineNumber);
  // The part at partPath that the file-list line names, once it has arrived (its file deleted when
  // refused), or a part refused as too long.
  Outcome checkPart(const CMajElement* element, const ListedPart& listed, const Transfer& part) const;
  // A refused package and its signature deleted.
  static void discard(const std::string& package);
  // The package at path against the index; refused, it is deleted with its signature. arrived:
  // its measure taken as it arrived, or none to read the file.
  Outcome checkPackage(const CMajElement* element, const std::string& path,
                       const releaseindex::Measure* arrived = nullptr) const;
  // The package's checks after its parts: against the index, then its signature, by the hashes
  // computed as it arrived when they are usable, else by reading it.
  Outcome checkJoined(const DownloadRun& run, const CMajElement* element, const std::string& package,
                      ondravel::procedures::ReceivedHashes& hashes) const;
  // Sends the signature agent "SignatureVersion" into the package's signature file and checks it
  // (all but the package) with predecessor as the version it may name: the version's refusal,
  // published, or success. An answer longer than a signature can be is a malformed signature, not
  // a missing one. Connection::kStopped, unpublished, when a stop request gave the request up.
  Outcome fetchSignature(AgentClient& client, CMajElement* element, const std::string& package,
                         const std::string& predecessor);
  Outcome fetchVersion(AgentClient& client, DownloadRun& run, CMajElement* element);
  // The package rebuilt by a chunk delta (procedures/DeltaFetch.h) instead of its parts: true
  // when it was; false, logged, when its parts are to be fetched. A stop request during the delta
  // ends the thread as before the version's first part (stopBeforeParts).
  bool rebuildByDelta(AgentClient& client, DownloadRun& run, CMajElement* element, const std::string& package,
                      const std::string& listPath);
  // Ends the download thread at a stop request met before the version's first part
  // (StopPoint::BetweenParts), the file list at listPath removed.
  [[noreturn]] static void stopBeforeParts(DownloadRun& run, const std::string& listPath);
  Outcome copyLocalVersion(const DownloadRun& run, CMajElement* element);

  // Declared before the staging, which refers to it.
  const Settings m_settings;
  const ondravel::procedures::IndexCheck& m_index;
  // Skips the mirrors that failed a part until the run ends, the procedure being made per run.
  ondravel::procedures::PartSources m_sources;
  // Joins the parts; each version is unpacked by one the staging makes with the run's settings.
  CTraitementFichier m_traitementFichier;
  ondravel::procedures::VersionStaging m_staging;
  ondravel::procedures::DeltaFetch m_delta;
};

#pragma once
// Downloads, confirms and stages one version at a time, on the download thread. The state keys
// named below are those of the state file (config/CInterConfiguration.h); the codes those of
// hostkit/Codes.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"
#include "base/Outcome.h"
#include "http/CHttp.h"
#include "procedures/AgentClient.h"

// The requests of a version go through the client the caller gives, the run's.
class CDownloadProc {
 public:
  using AgentClient = ondravel::procedures::AgentClient;
  using Transfer = CHttp::Transfer;

  CDownloadProc();
  ~CDownloadProc();
  CDownloadProc(const CDownloadProc&) = delete;
  CDownloadProc& operator=(const CDownloadProc&) = delete;

  // One version to fetch: clears the record, then getFileListToDownload and the confirmation
  // (isValidVersion). Writes what the file loop writes. Returns the version's outcome as published:
  // on a failed fetch the transport's code, else kVersionFailed; after a staged version, what the
  // confirmation's request left (a failed confirmation is only logged, yet its code stands).
  Outcome downloadVersion(AgentClient& client, CMajElement* element);
  // One version whose package is stored: clears the record and stages the package again
  // (extractVersion), progress 0 to 100. Sends nothing. kStoredVersionFailed on failure, the
  // progress then left at the unpacker's last value. With a public key, the package is verified
  // against the signature beside it first: a refusal gives (kStoredVersionFailed, its signature
  // code) and deletes both (procedures/PackageSignature.h).
  Outcome decompressOnly(CMajElement* element);
  // Despite its name, checks nothing: sends the confirmation agent "ConfirmeTelechargement" for
  // the version, telling the server it was received. The request's transfer (AgentClient::fetch),
  // which the transport publishes. Writes no state key.
  Transfer isValidVersion(AgentClient& client, CMajElement* element);
  // Writes the flag file: "<version>|<target directory's full path>". True when written and closed.
  bool createFileFlag(CMajElement* element);
  // Removes the flag file; true also when there is none.
  bool deleteFileFlag();
  // The version staged before the next one in this run (the host's own version for the first):
  // what a package's trusted comment may name as its predecessor (procedures/PackageSignature.h).
  void setPredecessor(const std::string& name) { m_predecessor = name; }
  void setInTransfert(int32_t flag) { m_inTransfert.store(flag, std::memory_order_relaxed); }
  int32_t getInTransfert() const { return m_inTransfert.load(std::memory_order_relaxed); }

  // Internet: sends the file-list agent "URLVersion", with a public key then the signature agent
  // "SignatureVersion" (checked before any part), fetches every listed file (traiteFichier),
  // verifies the joined package and stages it (extractVersion); a signature's refusal gives
  // (kVersionFailed, its signature code), published, with the package and signature deleted. Local: copies the stored
  // package from the local directory into MajListe (progress 0 to 70, 100 once staged or failed) and stages it; the
  // version is marked saved; a package that would leave less than platform::kReservedBytes free
  // in the store is not copied. Success, or the failure: the file-list request's outcome (published
  // by the transport), the file loop's, or kVersionFailed (not published) when the package could
  // not be copied or staged.
  Outcome getFileListToDownload(AgentClient& client, CMajElement* element);
  // The file loop over the answer at listPath (removed at the end): each listed file is fetched
  // (three attempts) and appended to the package, from the recorded file on when a resume is
  // asked. Before each file: FICHIER_EN_COURS and EMPREINTE_LISTE (one save), FERMETURE
  // "REPRISE_POSSIBLE"; after it is fetched, FERMETURE "REPRISE_IMPOSSIBLE" until it is joined.
  // A stop request ends the thread there (StopPoint::BetweenParts), and also during a file's
  // transfer, given up within about a second: the state keys then say what they say before that
  // file, and its part file stays as far as it was received. The record starts at kOk. Success
  // when every file was joined; on failure, and published as such, the transport's outcome of the
  // last attempt (kSocketError with 10022 for a line that leads off the server or a URL beyond
  // 1023 characters, nothing sent); kStateNotSaved, published, when a state key could not be saved
  // (the state file's line logged; that file is not fetched, or not joined); kVersionFailed, not published, when the
  // loop itself failed (list unreadable or without a file line, a merge failed): the record then
  // holds what the last request left. The state keys are left as the failing file wrote them, for
  // a resume.
  Outcome traiteFichier(AgentClient& client, CMajElement* element, const std::string& listPath);
  // FICHIER_EN_COURS and, in the same save, EMPREINTE_LISTE (the file list the line comes from) and
  // FERMETURE=REPRISE_POSSIBLE: a run cut from then on resumes at that line. False when the state
  // file could not be written.
  bool storeCurrentDownloadFile(const std::string& line, const std::string& listFingerprint);
  // FICHIER_EN_COURS, cut to capacity - 1 characters.
  void getLastCurrentDownloadFile(std::string& line, size_t capacity);
  // The local copy, progress 0 to 70 on the element; a stop request cancels it (the partial copy
  // removed). True when copied.
  bool copyFileWithProgress(const std::string& source, const std::string& destination, CMajElement* element);
  // Moves a fetched package into MajListe (a stored one is there already), unpacks it into the
  // scratch zone MajDecomp and stages it in the target directory, directly or through the
  // file-manager library, then writes the flag file. The scratch zone is removed whatever
  // happened; a package that fails to unpack or to be staged is deleted from the store (the next
  // run downloads the version again), except when only the move into the target directory failed:
  // it then stays, saved, for the next run. True on success. Writes no state key and no code.
  bool extractVersion(CMajElement* element);

 private:
  static Transfer downloadPart(AgentClient& client, const std::string& url, const std::string& partPath);
  // Sends the signature agent "SignatureVersion" into the package's signature file and checks it
  // (all but the package): the version's refusal, published, or success. An answer longer than a
  // signature can be is a malformed signature, not a missing one.
  Outcome fetchSignature(AgentClient& client, CMajElement* element, const std::string& package);
  // Whether the store's file system takes the local package and keeps platform::kReservedBytes
  // free; logged, naming the store, when it does not.
  static bool storeHasRoom(const std::string& source, const std::string& stored);
  // Local source: the package's signature copied beside the stored package, then both verified.
  Outcome verifiedLocalCopy(CMajElement* element, const std::string& source, const std::string& stored);
  // How a staging ended. Only a failed move into the target directory keeps the package in the
  // store: it unpacked (and was verified), so the next run stages it again without a download.
  enum class Staging { Staged, NotMoved, Failed };
  Staging stageVersion(CMajElement* element, const std::string& scratch);
  // Whether the target's file system takes the unpacked tree and keeps platform::kReservedBytes
  // free; logged, naming the target, when it does not.
  static bool targetHasRoom(const std::string& scratch, const std::string& target);
  bool stageThroughFileManager(CMajElement* element, const std::string& scratch);
  bool cleanScratch(const std::string& scratch);
  void dropStoredPackage(const std::string& stored);
  static void keepStoredPackage(const std::string& stored);

  // Joins the parts; each version is unpacked by one made with the settings of that moment.
  std::unique_ptr<CTraitementFichier> m_traitementFichier;
  std::atomic<int32_t> m_inTransfert{0};
  std::string m_predecessor;
};

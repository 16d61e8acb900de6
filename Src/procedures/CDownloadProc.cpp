#include "procedures/CDownloadProc.h"

#include <cstdio>
#include <optional>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/StdioFile.h"
#include "config/CInterConfiguration.h"
#include "config/StateFile.h"
#include "config/StopPoint.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "http/PartResume.h"
#include "platform/ZoneFile.h"
#include "procedures/Agents.h"
#include "procedures/FileList.h"
#include "procedures/LocalPackage.h"
#include "procedures/PackageSignature.h"
#include "procedures/PartBeginning.h"
#include "releaseindex/ReleaseIndex.h"
#include "signature/MinisignSignature.h"

using ondravel::base::DownloadRun;
namespace statefile = ondravel::config::statefile;
namespace procedures = ondravel::procedures;

namespace {
constexpr size_t kMaxUrlLength = 1023;
// The progress of a local version, whose copy and unpacking have no steps of their own.
constexpr int32_t kLocalProgressMax = 100;
// A version that failed without a code of a request: its package could not be copied, joined or
// staged.
constexpr Outcome kNotStaged = Outcome::failure(code::kVersionFailed);

// A state save that failed ends the version, published: what it did not record, a later run could
// not resume from.
Outcome stateNotSaved() {
  constexpr Outcome kStateNotSaved = Outcome::failure(code::kStateNotSaved);
  CErreur::getInstance()->publish(kStateNotSaved);
  return kStateNotSaved;
}

// The file list, once its parts are joined or the package is rebuilt otherwise: a list left behind
// does not fail the version.
void removeFileList(const std::string& listPath) {
  if (!removeFile(listPath))
    OND_LOG_WARN("CDownloadProc::traiteFichier", "traiteFichier() -> inter0.tmp, non bloquant");
}
}  // namespace

CDownloadProc::CDownloadProc(Settings settings, const procedures::IndexCheck& index)
    : m_settings(std::move(settings)),
      m_index(index),
      m_sources(m_settings.internet ? m_settings.mirrors : std::vector<std::string>(), !m_settings.publicKey.empty()),
      m_staging(m_settings, m_index),
      m_delta(m_settings) {
  OND_LOG_ENTRY("CDownloadProc::CDownloadProc");
}

CDownloadProc::~CDownloadProc() { OND_LOG_ENTRY("CDownloadProc::~CDownloadProc"); }

// ---------------------------------------------------------------------------------------------
// One version: fetch, confirm, stage

Outcome CDownloadProc::downloadVersion(AgentClient& client, DownloadRun& run, CMajElement* element) {
  static const char* const kOperation = "CDownloadProc::downloadVersion";
  OND_LOG_ENTRY(kOperation);
  CErreur* erreur = CErreur::getInstance();
  erreur->publish(Outcome::success());
  if (!getFileListToDownload(client, run, element).ok()) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur downloadVersion()");
    return erreur->publishFirst(Outcome::failure(code::kVersionFailed));
  }
  const Transfer confirmation = isValidVersion(client, element);
  if (!confirmation.received) OND_LOG_WARN(kOperation, "downloadVersion() -> confirmation");
  // The version counts as staged, yet the confirmation's outcome is the version's (and may end the
  // run). A local confirmation that publishes nothing leaves the kOk the version started from: a
  // local version's copy and staging publish no code.
  return confirmation.published ? confirmation.outcome : Outcome::success();
}

CHttp::Transfer CDownloadProc::isValidVersion(AgentClient& client, CMajElement* element) {
  OND_LOG_ENTRY("CDownloadProc::isValidVersion");
  std::string answerPath;
  return client.fetch(agents::kConfirmation, answerPath, element->getName().c_str());
}

Outcome CDownloadProc::getFileListToDownload(AgentClient& client, DownloadRun& run, CMajElement* element) {
  OND_LOG_ENTRY("CDownloadProc::getFileListToDownload");
  const Outcome after = m_index.checkComesAfter(element->getName(), run.predecessor(), code::kVersionFailed);
  if (!after.ok()) return after;
  return m_settings.internet ? fetchVersion(client, run, element) : copyLocalVersion(run, element);
}

// A stop request during the file list or the signature stops the run before the version's first
// part, as the file loop would: the next run resumes the version.
Outcome CDownloadProc::fetchVersion(AgentClient& client, DownloadRun& run, CMajElement* element) {
  std::string answerPath;
  const Transfer list = client.fetch(agents::kFileList, answerPath, element->getName().c_str());
  if (list.stopped) stopBeforeParts(run, answerPath);
  if (!list.received) return list.outcome;
  const Outcome named =
      m_index.checkAnswer(element->getName(), releaseindex::kFileListAgent, answerPath, code::kVersionFailed);
  if (!named.ok()) {
    removeFile(answerPath);
    return named;
  }
  const std::string package = m_settings.fetchedPackage(element->getFileName());
  if (packagesignature::enabled(m_settings)) {
    const Outcome signature = fetchSignature(client, element, package, run.predecessor());
    if (signature == Connection::kStopped) stopBeforeParts(run, answerPath);
    if (!signature.ok()) {
      removeFile(answerPath);
      return signature;
    }
  }
  const bool rebuilt = rebuildByDelta(client, run, element, package, answerPath);
  procedures::ReceivedHashes hashes(!rebuilt && m_index.index() != nullptr,
                                    !rebuilt && packagesignature::enabled(m_settings));
  const Outcome files = rebuilt ? Outcome::success()
                                : traiteFichier(client, run, element, answerPath, hashes.usable() ? &hashes : nullptr);
  if (!files.ok()) {
    // A part the index refused leaves the parts before it joined, each held to its digest: a later
    // run goes on from the refused one, and asks for the signature again.
    if (files.secondary == code::kIndexMismatch || files.secondary == code::kIndexNotNamed)
      packagesignature::removeBeside(package);
    return files;
  }
  const Outcome checked = checkJoined(run, element, package, hashes);
  if (!checked.ok()) return checked;
  if (!m_staging.extractVersion(element)) {
    OND_LOG_ERROR_REPORT("CDownloadProc::getFileListToDownload", "Erreur getFileListToDownload() -> pb extraction");
    return kNotStaged;
  }
  if (rebuilt) m_delta.keepSource();
  return Outcome::success();
}

// The parts are not asked for once the delta rebuilt the package: the run goes on as after its
// last part (no resume left, the file list removed).
bool CDownloadProc::rebuildByDelta(AgentClient& client, DownloadRun& run, CMajElement* element,
                                   const std::string& package, const std::string& listPath) {
  using Result = procedures::DeltaFetch::Result;
  const Result result =
      m_delta.rebuild(client, m_index.index(), *element, package, [&run] { return run.stopRequested(); });
  if (result == Result::Stopped) stopBeforeParts(run, listPath);
  if (result != Result::Rebuilt) return false;
  run.setResume(false);
  removeFileList(listPath);
  return true;
}

// A package that could not be copied leaves the progress where the copy left it.
Outcome CDownloadProc::copyLocalVersion(const DownloadRun& run, CMajElement* element) {
  const procedures::LocalPackage package = procedures::localPackage(m_settings, element);
  element->setSaved(1);
  element->setProgressMax(kLocalProgressMax);
  element->setProgress(0);
  if (!procedures::copyIntoStore(package, m_settings.localDirectory, element, run)) return kNotStaged;
  Outcome result = checkPackage(element, package.stored);
  if (result.ok()) result = procedures::verifyInStore(m_settings, package, element, run.predecessor());
  if (result.ok() && !m_staging.extractVersion(element)) {
    OND_LOG_ERROR_REPORT("CDownloadProc::getFileListToDownload", "Erreur getFileListToDownload() -> pb extraction");
    result = kNotStaged;
  }
  element->setProgress(kLocalProgressMax);
  return result;
}

Outcome CDownloadProc::fetchSignature(AgentClient& client, CMajElement* element, const std::string& package,
                                      const std::string& predecessor) {
  const Transfer answer = client.fetchInto(agents::kSignature, packagesignature::pathBeside(package),
                                           element->getName().c_str(), signature::MinisignSignature::kMaxText);
  if (answer.stopped) return Connection::kStopped;
  if (answer.tooLong) return packagesignature::refuseTooLong(package, element, code::kVersionFailed);
  if (!answer.received) return packagesignature::refuseMissing(package, element, code::kVersionFailed);
  // The signature's answer is not held to the index's digest: the key authenticates it, and it
  // holds only for the package bytes the index names (a signature of another form, the legacy
  // one, is as good).
  return packagesignature::checkAhead(m_settings, package, element, predecessor, code::kVersionFailed);
}

Outcome CDownloadProc::decompressOnly(const DownloadRun& run, CMajElement* element) {
  static const char* const kOperation = "CDownloadProc::decompressOnly";
  OND_LOG_ENTRY(kOperation);
  CErreur* erreur = CErreur::getInstance();
  erreur->publish(Outcome::success());
  element->setProgressMax(kLocalProgressMax);
  element->setProgress(0);
  const Outcome after = m_index.checkComesAfter(element->getName(), run.predecessor(), code::kStoredVersionFailed);
  if (!after.ok()) return after;
  const Outcome verified = packagesignature::verify(m_settings, m_staging.storedPackagePath(element), element,
                                                    run.predecessor(), code::kStoredVersionFailed);
  if (!verified.ok()) return verified;
  if (!m_staging.extractVersion(element)) {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur decompressOnly() -> extraction");
    return erreur->publishFirst(Outcome::failure(code::kStoredVersionFailed));
  }
  element->setProgress(kLocalProgressMax);
  return Outcome::success();
}

bool CDownloadProc::dropStalePackage(CMajElement* element) {
  const std::string stored = m_staging.storedPackagePath(element);
  if (!m_index.isStale(element->getName(), stored)) return false;
  discard(stored);
  element->setSaved(0);
  return true;
}

Outcome CDownloadProc::checkPackage(const CMajElement* element, const std::string& path,
                                    const releaseindex::Measure* arrived) const {
  const Outcome checked = m_index.checkPackage(element->getName(), path, code::kVersionFailed, arrived);
  if (!checked.ok()) discard(path);
  return checked;
}

Outcome CDownloadProc::checkJoined(const DownloadRun& run, const CMajElement* element, const std::string& package,
                                   procedures::ReceivedHashes& hashes) const {
  std::optional<releaseindex::Measure> measure;
  std::optional<signature::Blake2bDigest> prehash;
  if (hashes.usable()) {
    measure = hashes.package();
    prehash = hashes.packageHash();
  }
  const Outcome joined = checkPackage(element, package, measure ? &*measure : nullptr);
  if (!joined.ok()) return joined;
  return packagesignature::verify(m_settings, package, element, run.predecessor(), code::kVersionFailed,
                                  prehash ? &*prehash : nullptr);
}

void CDownloadProc::discard(const std::string& package) {
  if (pathExists(package)) removeZoneFile(package);
  packagesignature::removeBeside(package);
}

void CDownloadProc::stopBeforeParts(DownloadRun& run, const std::string& listPath) {
  stopDownloadThread(
      StopPoint::BetweenParts, [&run] { run.setInTransfer(0); }, listPath);
}

// ---------------------------------------------------------------------------------------------
// The file loop

Outcome CDownloadProc::traiteFichier(AgentClient& client, DownloadRun& run, CMajElement* element,
                                     const std::string& listPath, procedures::ReceivedHashes* hashes) {
  static const char* const kOperation = "CDownloadProc::traiteFichier";
  OND_LOG_ENTRY(kOperation);
  CErreur* erreur = CErreur::getInstance();
  // The transport records the failure of each request; cleared here and before each attempt, the
  // record holds after a failed file the code of its last attempt.
  erreur->publish(Outcome::success());
  StdioFile list(platform::openZoneStream(listPath, platform::ZoneAccess::Read));
  if (!list) return kNotStaged;
  const bool resuming = run.resumes();
  const std::string recorded = resuming ? statefile::recordedFile() : std::string();
  const procedures::ListSurvey survey = procedures::surveyList(list.get(), recorded);
  list = StdioFile(platform::openZoneStream(listPath, platform::ZoneAccess::Read));
  if (!list) return kNotStaged;
  element->setProgressMax(survey.lineCount + 1);
  std::string line;
  readLinePiece(list.get(), procedures::kFileLinePiece, line);
  const int32_t resumeAt =
      resuming ? procedures::resumeLine(survey, recorded, statefile::recordedListFingerprint()) : 1;

  const std::string package = m_settings.fetchedPackage(element->getFileName());
  const int32_t joinFrom = resuming ? procedures::PartBeginning::resumedPackage(package, resumeAt) : 1;
  // The parts an earlier run joined are read once, for the package's hashes.
  if (hashes && joinFrom > 1) hashes->startFrom(package);
  if (hashes && !hashes->usable()) hashes = nullptr;
  Outcome result = kNotStaged;  // a list without a file line joins nothing
  for (int32_t i = 1; readLinePiece(list.get(), procedures::kFileLinePiece, line); ++i) {
    element->setProgress(i);
    if (i < joinFrom) {
      procedures::logSkipped(i, joinFrom);
      continue;
    }
    run.setResume(false);
    procedures::PartBeginning beginning({line, survey.fingerprint, joinedLength(package, i)});
    const auto stopBetweenParts = [&] {
      // A save that fails here fails the stop's own save too, which tells the host.
      static_cast<void>(beginning.ensure());
      stopDownloadThread(
          StopPoint::BetweenParts,
          [&] {
            run.setInTransfer(0);
            list.reset();
          },
          listPath);
    };
    if (run.stopRequested()) stopBetweenParts();
    const std::string partPath = CInterConfiguration::generateFichierTemp(m_settings.extract, i);
    std::optional<int64_t> bound;
    result = m_index.partBound(element->getName(), line, bound, code::kVersionFailed);
    if (result.ok()) {
      if (hashes) hashes->beginPart();
      const PartFetch part = fetchPart(client, run, element,
                                       {line, i, partPath, bound.value_or(AnswerFile::kUnbounded), hashes}, beginning);
      // A stop during the part leaves what a stop before it leaves; the part's file stays as received.
      if (part.stopped) stopBetweenParts();
      result = part.outcome;
    }
    if (!beginning.ensure() && result.ok()) result = stateNotSaved();
    if (!result.ok()) break;
    if (!m_traitementFichier.merge(package, partPath, i == 1)) {
      result = kNotStaged;
      break;
    }
    removeFile(partPath);
  }
  list.reset();
  removeFileList(listPath);
  return result;
}

int64_t CDownloadProc::joinedLength(const std::string& package, int32_t lineNumber) {
  uint64_t length = 0;
  // The first part starts the package anew, whatever a file under its name holds.
  if (lineNumber == 1 || !platform::zoneFileSize(package, length)) return 0;
  return static_cast<int64_t>(length);
}

// The mirrors not skipped first, each skipped once it fails the part; URL_LANCEMENT's outcome is the
// part's when every mirror failed it.
CDownloadProc::PartFetch CDownloadProc::fetchPart(AgentClient& client, const DownloadRun& run,
                                                  const CMajElement* element, const ListedPart& part,
                                                  procedures::PartBeginning& beginning) {
  // A copy: a failing mirror leaves the live ones.
  const std::vector<std::string> mirrors = m_sources.live();
  for (const std::string& mirror : mirrors) {
    const PartFetch fetched = fetchPartFrom(client, run, element, part, mirror, beginning);
    if (fetched.stopped || fetched.outcome.ok()) return fetched;
    m_sources.skip(mirror, fetched.outcome);
  }
  return fetchPartFrom(client, run, element, part, client.serverUrl(), beginning);
}

// A part received in full goes on even when its socket could not be closed. A part the index
// refuses is deleted (checkPart), so that the next source fetches it whole; after a failed
// transfer its file keeps what came, for the next source to resume under its validator.
CDownloadProc::PartFetch CDownloadProc::fetchPartFrom(AgentClient& client, const DownloadRun& run,
                                                      const CMajElement* element, const ListedPart& part,
                                                      const std::string& base, procedures::PartBeginning& beginning) {
  std::string url;
  const Outcome located = partUrl(client, base, part, url);
  if (!located.ok()) return PartFetch{located, false};
  const bool server = base == client.serverUrl();
  const PartResume::PartRecord recorded = m_sources.carried(statefile::partRecord(), base, url, client.serverUrl());
  const Transfer transfer =
      downloadPart(client, {url, [&run] { return run.stopRequested(); }, server}, part, recorded, beginning);
  if (transfer.stopped) return PartFetch{transfer.outcome, true};
  return PartFetch{checkPart(element, part, transfer), false};
}

Outcome CDownloadProc::partUrl(AgentClient& client, const std::string& base, const ListedPart& part, std::string& url) {
  const Outcome located = client.fileUrlBelow(base, part.line, url);
  if (!located.ok() || url.size() <= kMaxUrlLength) return located;
  OND_LOG_ERROR_REPORT("CDownloadProc::traiteFichier", "URL trop longue (" + std::to_string(url.size()) +
                                                           " caractères) : ligne " + std::to_string(part.number));
  // Refused like the transport's own refusals of a request text, and recorded like them.
  CErreur::getInstance()->publish(CHttp::kRefusedRequest);
  return CHttp::kRefusedRequest;
}

// Up to three attempts, the last one with the long receive time-out; each goes on from the bytes
// an interrupted one (of this run or of an earlier one) left in the part file, by the record the
// state file keeps of the part. A stop request gives the part up within about a second
// (Connection::kStopped), its file kept for that resume.
CHttp::Transfer CDownloadProc::downloadPart(AgentClient& client, const CHttp::Request& request, const ListedPart& part,
                                            const PartResume::PartRecord& recorded,
                                            procedures::PartBeginning& beginning) {
  PartResume resume(request.url, part.path, recorded,
                    [&beginning](const statefile::PartRecord& record) { return beginning.keep(record); });
  return client.http().downloadData(request, {part.path, part.bound, part.hashes}, CHttp::kAttempts, &resume);
}

// A part longer than the index gives was cut off at its size and its file removed by the sink; one
// of another digest is removed here, so that no later run resumes in it.
Outcome CDownloadProc::checkPart(const CMajElement* element, const ListedPart& listed, const Transfer& part) const {
  if (part.tooLong && m_index.index()) return m_index.refuseLongPart(listed.line, code::kVersionFailed);
  if (!part.received) return part.outcome;
  const std::optional<releaseindex::Measure> arrived =
      listed.hashes ? std::optional<releaseindex::Measure>(listed.hashes->part()) : std::nullopt;
  const Outcome checked = m_index.checkPart(element->getName(), listed.line, listed.path, code::kVersionFailed,
                                            arrived ? &*arrived : nullptr);
  if (!checked.ok() && pathExists(listed.path)) removeZoneFile(listed.path);
  return checked;
}

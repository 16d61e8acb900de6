/*
 * Rebuilds a version's package from a chunk delta and tells the caller whether the package must
 * still be fetched whole. rebuild tries the cheap refusals first, then hands delta::rebuildPackage
 * two callbacks, one fetching ranges and one moving the progress, and measures the result against
 * the index before it counts as rebuilt. Its working files have fixed names in the extract
 * directory, so a later call finds what an earlier one left. keepSource belongs after a Rebuilt
 * result: it turns the target into the source the next rebuild looks for.
 */
#include "procedures/DeltaFetch.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/StdioFile.h"
#include "delta/ChunkRebuild.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "http/RangeReceiver.h"
#include "platform/Paths.h"
#include "platform/ZoneFile.h"
#include "releaseindex/IndexChecks.h"
#include "signature/Sha256.h"

namespace ondravel::procedures {

namespace {

constexpr const char* kOperation = "CDownloadProc::delta";
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kPercent = 100;

delta::ZchunkForm formOf(const releaseindex::ZchunkLine& line) {
  return {line.name, line.size, line.headerSize, signature::digestText(line.headerDigest)};
}

void logFallback(const std::string& version, const std::string& why) {
  OND_LOG_INFO(kOperation, "delta de la version " + logmsg::escaped(version) + " abandonné (" + logmsg::escaped(why) +
                               ") : paquet téléchargé entier");
}

// What the delta fetched against what the package would have cost, logged and recorded for the host.
void recordSaving(const std::string& record, const std::string& version, const delta::Rebuild& rebuild,
                  uint64_t packageSize) {
  // The comparison keeps the unsigned subtraction from wrapping when the delta cost more than the
  // package. For a package of 1000 bytes and 250 fetched, 750 are saved, logged as 75 %; with 1200
  // fetched, 0.
  const uint64_t saved = rebuild.fetched < packageSize ? packageSize - rebuild.fetched : 0;
  OND_LOG_INFO(kOperation, "delta de la version " + logmsg::escaped(version) + " : " + std::to_string(rebuild.fetched) +
                               " octets téléchargés en " + std::to_string(rebuild.requests) +
                               " requêtes pour un paquet de " + std::to_string(packageSize) + " octets, " +
                               std::to_string(saved) + " économisés (" +
                               std::to_string(packageSize ? saved * kPercent / packageSize : 0) + " %), " +
                               std::to_string(rebuild.reused) + " repris de la source");
  // Append, because one run may rebuild several versions and each adds its own line.
  const StdioFile file(platform::openZoneStream(record, platform::ZoneAccess::Append));
  const std::string line = version + " " + std::to_string(rebuild.fetched) + " " + std::to_string(packageSize) + "\n";
  // A record that can't be written is only a warning: the package is already rebuilt and checked
  // by now.
  if (!file || std::fputs(line.c_str(), file.get()) < 0)
    OND_LOG_WARN(kOperation, "relevé du delta non écrit : " + record);
}

}  // namespace

DeltaFetch::DeltaFetch(const Settings& settings)
    : m_keepMb(settings.deltaKeepMb),
      m_source(platform::childPath(settings.extract, kDeltaSource)),
      m_target(platform::childPath(settings.extract, kDeltaTarget)),
      m_ranges(platform::childPath(settings.extract, kDeltaRanges)),
      m_record(platform::childPath(settings.extract, kDeltaRecord)) {
  // The procedure is made for one run: the record tells the host of this run's deltas only.
  static_cast<void>(removeFile(m_record));
}

uint64_t DeltaFetch::keepBytes() const { return static_cast<uint64_t>(m_keepMb) * kMiB; }

// Needs version.zchunk to be set, which rebuild checks first. An existing source ends the
// questions at once; the two size limits concern the whole fetch made without one. With 5 percent
// allowed, a package of 1000 bytes accepts a zchunk file of up to 1050.
std::string DeltaFetch::refusal(const releaseindex::IndexedVersion& version) const {
  const releaseindex::ZchunkLine& zchunk = *version.zchunk;
  if (pathExists(m_source)) return {};
  if (zchunk.size > keepBytes()) return "pas de source, et le fichier zchunk dépasse [Delta] KEEP_MB";
  if (zchunk.size > version.package.size + version.package.size * kWholeAllowancePercent / kPercent)
    return "pas de source, et le fichier zchunk est bien plus grand que le paquet";
  return {};
}

DeltaFetch::Result DeltaFetch::rebuild(AgentClient& client, const releaseindex::ReleaseIndex* index,
                                       CMajElement& element, const std::string& packagePath,
                                       const platform::Interruption& stopped) {
  const std::string& version = element.getName();
  const releaseindex::IndexedVersion* indexed = index ? index->find(version) : nullptr;
  // A version without a zchunk form, or deltas turned off: the parts, as always, without a word.
  if (m_keepMb == 0 || !indexed || !indexed->zchunk) return Result::Fallback;
  const std::string refused = refusal(*indexed);
  if (!refused.empty()) return logFallback(version, refused), Result::Fallback;
  const delta::ZchunkForm form = formOf(*indexed->zchunk);
  std::string url;
  if (!client.fileUrlBelowServer(form.name, url).ok()) return logFallback(version, "URL invalide"), Result::Fallback;
  bool stop = false;
  // Called back by the rebuild for its ranges. It captures locals by reference, so it must not
  // outlive this call. The bytes land in m_ranges, which is removed only after deliver has read
  // it, and stop carries the transfer's stop request out to the code below.
  const delta::RangeFetch fetch = [&](const std::vector<ByteRange>& ranges, const delta::RangeWriter& write,
                                      std::string& why) {
    http::RangeReceiver receiver(ranges, form.size);
    const CHttp::Transfer transfer =
        client.http().downloadData({url, stopped, true}, {m_ranges}, CHttp::kAttempts, &receiver);
    stop = transfer.stopped;
    const bool delivered = transfer.received && receiver.deliver(m_ranges, write, why);
    // A reason settled by the receiver is preferred to the bare transfer codes; when the transfer
    // succeeded, why is left to deliver.
    if (!transfer.received)
      why = receiver.settled() ? receiver.refusal()
                               : "requête de plages échouée (codes " + std::to_string(transfer.outcome.primary) +
                                     " / " + std::to_string(transfer.outcome.secondary) + ")";
    static_cast<void>(removeFile(m_ranges));
    return delivered;
  };
  // An empty path stands for having no source.
  const std::string source = pathExists(m_source) ? m_source : std::string();
  element.setProgressMax(kPercentSteps);
  element.setProgress(0);
  const delta::FetchProgress progress = [&element](uint64_t fetched, uint64_t planned) {
    // With 30 of 120 planned bytes fetched the step is 25; when nothing is planned it goes
    // straight to 100, which also avoids dividing by zero.
    element.setProgress(static_cast<int32_t>(planned ? fetched * kPercentSteps / planned : kPercentSteps));
  };
  const delta::Rebuild rebuilt = delta::rebuildPackage(form, source, m_target, packagePath, fetch, progress);
  // Tested before done: a stopped rebuild must not pass for a fallback, which would send the
  // caller off to fetch the whole package.
  if (stop) return Result::Stopped;
  if (!rebuilt.done) return logFallback(version, rebuilt.why), Result::Fallback;
  const std::optional<releaseindex::Measure> measure = releaseindex::measureFile(packagePath);
  // A package that can't be measured gets an empty Refusal, so it counts as a mismatch. index
  // can't be null here, since indexed was found through it.
  const auto other = measure ? releaseindex::checkPackage(*index, version, *measure)
                             : std::optional<releaseindex::Refusal>(releaseindex::Refusal{});
  if (other) return logFallback(version, "paquet reconstruit autre que celui de l'index"), Result::Fallback;
  recordSaving(m_record, version, rebuilt, indexed->package.size);
  return Result::Rebuilt;
}

void DeltaFetch::keepSource() const {
  uint64_t size = 0;
  // The move is tried only once the size is known and fits. If any of the three conditions fails,
  // both files go, so the next rebuild finds neither a source nor a leftover target.
  if (platform::zoneFileSize(m_target, size) && size <= keepBytes() && moveFileReplacing(m_target, m_source)) return;
  OND_LOG_INFO(kOperation, "fichier zchunk non gardé comme source du prochain delta ([Delta] KEEP_MB)");
  static_cast<void>(removeFile(m_target));
  static_cast<void>(removeFile(m_source));
}

}  // namespace ondravel::procedures

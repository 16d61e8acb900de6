#pragma once
// A version's package rebuilt by a chunk delta (delta/ChunkRebuild.h) instead of fetched whole,
// when the release index offers its zchunk file (its `zchunk` line) and [Delta] KEEP_MB is not 0.
// The source is the zchunk file the working directory keeps from the last delta
// (EXTRACT/.ondravel-delta.zck, hidden so that the run's clean-up leaves it); the file being
// rebuilt is EXTRACT/.ondravel-delta-next.zck, whose valid chunks a stopped rebuild leaves for the
// next. The ranges come from URL_LANCEMENT (the mirrors serve parts only), in requests of the
// transport (http/RangeReceiver.h), with its retries and the run's stop request.
//
// Without a source, the zchunk file is fetched whole (all its chunks in one range), so that the
// next version has a source, when it is at most kWholeAllowance larger than the package and fits
// in KEEP_MB: a zchunk file of a ZIP is about the package's size (compressed entries do not
// compress again), so this costs a few percent once and saves most of every later version's
// bytes. Otherwise the package is fetched whole, as without a delta.
//
// Any failure (no source and no whole fetch worth it, a server that ignores ranges, a header or
// chunk of another file, a package whose digest is not the index's) is logged in one line with its
// reason, and the caller fetches the package's parts: never an error for the host. A version
// without a zchunk line, or deltas off, goes to its parts without a word.
#include <cstdint>
#include <string>

#include "base/CMajElement.h"
#include "platform/Readiness.h"
#include "procedures/AgentClient.h"
#include "procedures/ProcedureSettings.h"
#include "releaseindex/ReleaseIndex.h"

namespace ondravel::procedures {

// A zchunk file fetched whole to be the next source may be this much larger than the package, as a
// fraction of it.
inline constexpr uint64_t kWholeAllowancePercent = 5;

class DeltaFetch {
 public:
  enum class Result {
    Rebuilt,   // the package is at its path, with the index's digest
    Fallback,  // logged: the caller fetches the package whole
    Stopped,   // a stop request ended a request: the chunks fetched before it stay for the next run
  };

  // Empties the record of the last run's deltas (kDeltaRecord).
  explicit DeltaFetch(const Settings& settings);

  // The package of element's version at packagePath, rebuilt from its zchunk file below the
  // server, the figures (bytes fetched, requests, bytes saved) logged; index: the run's (none:
  // Fallback). The element's progress goes from 0 to kPercentSteps with the bytes fetched.
  Result rebuild(AgentClient& client, const releaseindex::ReleaseIndex* index, CMajElement& element,
                 const std::string& packagePath, const platform::Interruption& stopped);
  static constexpr int32_t kPercentSteps = 100;
  // After the rebuilt version was staged: its zchunk file becomes the next source, when it fits in
  // KEEP_MB (else it is removed, and the source with it).
  void keepSource() const;

  const std::string& sourcePath() const { return m_source; }
  const std::string& targetPath() const { return m_target; }

 private:
  // Why no delta is tried for that version; empty when one is.
  std::string refusal(const releaseindex::IndexedVersion& version) const;
  uint64_t keepBytes() const;

  int64_t m_keepMb;
  std::string m_source;
  std::string m_target;
  std::string m_ranges;
  std::string m_record;  // hostkit's kDeltaRecord
};

}  // namespace ondravel::procedures

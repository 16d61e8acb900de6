#pragma once
// What the versions a run stages leave in the target directory (CIBLE), by the form the release
// index gives each package: a whole tree leaves nothing of the versions staged before it, and
// changes remove what their version removes. The record kStagedRecord (hostkit/StagedRecord.h)
// in the target tells the host what the staged tree amounts to. Without an index naming the
// version, or with one that gives no form (an earlier publisher's), nothing is removed and no
// record is written: every package is laid over the ones before it, as before.
#include <string>
#include <vector>

#include "releaseindex/ReleaseIndex.h"

namespace ondravel::procedures {

// Whether the index's removal path may be removed below the target: relative (no leading '/' or
// '\'), not empty, and checked as an archive entry's name is (entryname: '\' a separator, no ".."
// element).
bool isSafeRemoval(const std::string& path);

// One run's staged tree; the staging holds one for the run.
class StagedTree {
 public:
  /// Before a version's tree is placed into target: for a whole tree, target emptied but for its
  /// mark. False (logged) when it could not be.
  bool prepare(const std::string& target, const releaseindex::IndexedVersion& version);
  /// After it was placed: the version's removals done below target (for changes; each refused
  /// unless isSafeRemoval, no link followed), then the record written for the run so far. False
  /// (logged) at the first removal refused or failed, or when the record could not be written.
  bool settle(const std::string& target, const releaseindex::IndexedVersion& version);

  /// The record's text for the versions settled so far, the last one named.
  std::string recordText(const std::string& version) const;

 private:
  // A whole tree was staged in this run: the target is a whole tree from then on.
  bool m_whole = false;
  // The removals of the changes staged since the run's start, in order, for the host to apply to
  // its own directory; none once a whole tree was staged.
  std::vector<std::string> m_removed;
};

}  // namespace ondravel::procedures

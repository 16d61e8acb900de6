#pragma once
// A source's release index (README, "The release index"): the versions the source offers in their
// order, and the size and SHA-256 of every answer, package and part a host reads for each, under
// a serial number and an expiry. readIndex reads the index's text by the README's syntax, and
// nothing else of it: whether its signature holds, whether it is fresh or older than one seen, and
// whether what a source serves is what it names are the other headers of this folder.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/Channel.h"
#include "hostkit/Codes.h"
#include "hostkit/IndexSummary.h"
#include "releaseindex/Rollout.h"
#include "signature/Sha256.h"

namespace releaseindex {

// A larger text is refused before any of it is read (hostkit/IndexSummary.h).
inline constexpr size_t kMaxIndex = ondravel::hostkit::kMaxIndexText;

// The agents whose answers an index names, by the word its `answer` lines use.
inline constexpr const char* kVersionListAgent = "DetermineVersion";
inline constexpr const char* kFileListAgent = "URLVersion";
inline constexpr const char* kSignatureAgent = "SignatureVersion";

// What an index says of some bytes: how many, and their SHA-256.
struct Measure {
  uint64_t size = 0;
  signature::Sha256Digest digest{};

  bool operator==(const Measure& other) const { return size == other.size && digest == other.digest; }
  bool operator!=(const Measure& other) const { return !(*this == other); }
};
// "N octets, SHA-256 <64 digits>", for a log line.
std::string measureText(const Measure& measure);

// What a version's package holds: the fifth field of its `version` line.
enum class PackageForm {
  kWhole,     // "whole": the version's whole tree, which leaves nothing of the versions before it
  kChanges,   // "changes": its changes to the version before it, laid over it, removals done
  kLaidOver,  // no field (an earlier publisher's index) or a word this reader does not know: laid
              // over the version before it, as every package was before forms were written
};

// One `version` line and the lines of that version.
struct IndexedVersion {
  std::string name;
  int32_t kind = 0;      // 0 or 1: the version list's '~' or '#' (CMajElement::getKind)
  int32_t blocking = 0;  // 1 for a blocking version: the list's '+' (CMajElement::getBlocking)
  PackageForm form = PackageForm::kLaidOver;
  // The entries of the version before it that this one no longer has (its `remove` lines, decoded):
  // each relative to the tree, with no empty, "." or ".." element (hostkit isTreePath).
  std::vector<std::string> removals;
  // Agent (kVersionListAgent, ...) -> the entity of its answer to a query for this version. A
  // local source's index has none.
  std::map<std::string, Measure> answers;
  Measure package;  // every version has one
  // File-list line (as the file list holds it, without its line end) -> the part it names. A
  // local source's index has none.
  std::map<std::string, Measure> parts;
  // Its `rollout` and `critical` lines: who is offered the version, and from when.
  Rollout rollout;
  // Its `channel` line: the channel it was published to (hostkit::kDefaultChannel without one).
  std::string channel = ondravel::hostkit::kDefaultChannel;
};

struct ReleaseIndex {
  std::string application;                  // NOM_APPLICATION, as line 2 gives it
  uint64_t serial = 0;                      // 1 to 999999999999999999
  std::string expires;                      // line 4's text (YYYY-MM-DDTHH:MM:SSZ), which the trusted comment repeats
  int64_t expiresAt = 0;                    // the same instant, in seconds since 1970-01-01T00:00:00Z
  std::optional<Measure> list;              // a local source's list file (LOCAL_FILENAME)
  std::vector<IndexedVersion> versions;     // in the depot's order, oldest first: the first is the baseline
  std::map<std::string, size_t> positions;  // each version's name -> its place in versions
  signature::Sha256Digest digest{};         // of the index's text, from its first line to `end` and its LF
  // Its `chain` line: the channels whose versions this index lists, the most stable first and the
  // channel whose chain it is last; empty without one (the default channel's chain).
  std::vector<std::string> chain;
  // Its `foreign` lines: a version of the depot outside this chain -> the version-list answer a
  // host at it gets (which offers the chain's newest version alone).
  std::map<std::string, Measure> foreign;

  // The version of that name; nullptr when the index names none.
  const IndexedVersion* find(const std::string& name) const;
  // Its place in the depot's order (0 for the baseline); nothing when the index names no such version.
  std::optional<size_t> position(const std::string& name) const;
};

// Why an index, or something that a source served against it, is refused: the secondary code of
// hostkit/Codes.h (kIndexMissing to kIndexMismatch) and, for the log, what does not hold.
struct Refusal {
  code::Signature code = code::kIndexMissing;
  std::string reason;
};

struct IndexReading {
  std::optional<ReleaseIndex> index;  // the index, when the text is one
  std::string refusal;                // else why, for the log ("ligne 7 : ..."): refused as kIndexMissing
};

// The index of the text, read by the README's syntax. Refused: a text above kMaxIndex bytes; a
// byte other than a printable ASCII character, a space or LF; a text that does not end with LF, an
// empty line, an empty field (a space at a line's start or end, or two in a row); a first line
// other than `ondravel-index 1`; lines 2 to 4 other than `application`, `serial` and `expires` in
// that order with valid values, or one of those four keywords on any later line; a known line
// (list, version, answer, package, part, rollout, critical, remove) with fewer fields than its own or
// an invalid one (a `remove` path badly encoded or not hostkit's isTreePath), or out of its place:
// `list` after a `version` line or twice, `answer`, `package`, `part` or `remove` before the first
// `version` line, `answer` after its version's `package`, `part` before it; a version named
// twice, an agent's answer or a part's line twice in one version, a second `package` in a version
// or none; `rollout` or `critical` before the first `version` line or twice in a version, a
// `rollout` field that is no step (every field of that line is one, Rollout.h); a `channel` line
// before the first `version` line, twice in a version or naming no word; a `chain` line after a
// `version` line, twice, or with a field that is no word; a `foreign` line after a `version` line,
// with an invalid measure, or naming a version of the index or twice; `end` anywhere but as the last line or
// with fields, a last line other than `end`. Lines of other keywords, wherever they stand after line 4, and the fields
// after those a known line takes, are ignored.
IndexReading readIndex(const std::string& text);

// A time as an `expires` line gives it (YYYY-MM-DDTHH:MM:SSZ, a real date and time of day, UTC), as
// seconds since 1970-01-01T00:00:00Z; false when the text is not one.
bool readIndexTime(const std::string& text, int64_t& seconds);

}  // namespace releaseindex

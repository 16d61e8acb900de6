#pragma once
// What a source serves, against what its accepted index names: every answer and file list before
// anything of it is used (kIndexNotNamed), every part once it has arrived and every package before
// its signature is verified or it is staged again from the store (kIndexMismatch), and the order
// of the versions (kIndexRolledBack for one that does not come after the host's). Each check gives
// nothing when it holds, else the refusal with the code and, for the log, what the index gives
// and what came.
#include <optional>
#include <string>

#include "releaseindex/ReleaseIndex.h"

namespace releaseindex {

// The size and digest of bytes held in memory.
Measure measureBytes(const std::string& bytes);
// The size and digest of the regular file at path (through symbolic links; a FIFO or a device
// fails at once), read in pieces in bounded memory; nothing when it cannot be opened or read.
std::optional<Measure> measureFile(const std::string& path);

// The entity of agent's answer (kVersionListAgent, kFileListAgent, kSignatureAgent) to a query
// whose version argument is `version`: kIndexNotNamed when the index names no such version, no
// such answer for it, or another size or digest. A version of another chain (a `foreign` line)
// has its version-list answer alone.
std::optional<Refusal> checkAnswer(const ReleaseIndex& index, const std::string& version, const std::string& agent,
                                   const Measure& answer);
// A local source's list file: kIndexNotNamed when the index names none, or another.
std::optional<Refusal> checkList(const ReleaseIndex& index, const Measure& list);

// What the index gives for the part that a line of the version's file list names (the line without
// its line end); nullptr when it names no such version or part. Its size is the most of the part
// that may be received.
const Measure* findPart(const ReleaseIndex& index, const std::string& version, const std::string& line);
// A part that has arrived: kIndexNotNamed when the index names no such part, kIndexMismatch when it
// has another size or digest.
std::optional<Refusal> checkPart(const ReleaseIndex& index, const std::string& version, const std::string& line,
                                 const Measure& part);
// A version's package (the parts joined, a local source's file, a stored package): kIndexNotNamed
// when the index names no such version, kIndexMismatch when it has another size or digest.
std::optional<Refusal> checkPackage(const ReleaseIndex& index, const std::string& version, const Measure& package);

// A version that may be offered or staged to a host at `current` (NUMERO_VERSION, or the version
// staged before it in the run): kIndexNotNamed when the index names either version not,
// kIndexRolledBack when `candidate` does not come after `current` in the index's order. A host at
// a version of another chain (a `foreign` line) may be offered the chain's newest version alone.
std::optional<Refusal> checkComesAfter(const ReleaseIndex& index, const std::string& candidate,
                                       const std::string& current);

// A version offered to a host of that channel: kIndexNotNamed unless the index names it and its
// channel is the host's, the default one, or one the index's `chain` line puts before the host's.
std::optional<Refusal> checkChannel(const ReleaseIndex& index, const std::string& candidate,
                                    const std::string& hostChannel);

}  // namespace releaseindex

#pragma once
// The release index a source serves (README, "The release index"), as the procedures use it: asked
// for before the version query reads a version list and at the start of every download run, before
// the first file list (refresh), then held against every answer, file list, part and package of
// that query or run. The manager holds one and hands it down by reference.
//
// With a public key the index is required (unless [Security] REQUIRE_INDEX=0 and the source has
// none) and must be signed by the key for NOM_APPLICATION; without a key it is used unverified when
// the source has one, its digests still catching a broken or changed file. Every refusal is logged
// in one line and published as (primary, the index code of base/Codes.h): kIndexMissing to
// kIndexMismatch. While no index is in use (none offered, and none required) every check holds.
#include <cstdint>
#include <optional>
#include <string>

#include "base/Outcome.h"
#include "procedures/AgentClient.h"
#include "procedures/ProcedureSettings.h"
#include "releaseindex/IndexAnswer.h"
#include "releaseindex/ReleaseIndex.h"
#include "releaseindex/SerialStore.h"

namespace ondravel::procedures {

class IndexCheck {
 public:
  // The source's index, asked for now: the server's agent "IndexVersion" (into the working
  // directory's answer file, removed once read) or the local source's `<list>.index` and its
  // `.minisig`; accepted under the key (releaseindex::acceptIndex, the host's clock as the expiry's
  // reference), then held against the serial record of the working directory (a lower serial, or
  // the same with another text: kIndexRolledBack) and recorded there, its text kept for the hosts
  // (kKeptIndex of hostkit/WorkingZones.h; the copy removed first). Success with the index in
  // use, or with none when the source has none and none is required (logged); else the refusal,
  // published with kVersionFailed, and no index in use. The server's agent is tried again after a
  // transient failure as every agent is (CHttp::downloadData), but once only after any other;
  // Connection::kStopped, unpublished, when a stop request gave it up.
  Outcome refresh(AgentClient& client, const Settings& settings);
  // The index in use; nullptr when none is.
  const releaseindex::ReleaseIndex* index() const { return m_index ? &*m_index : nullptr; }

  // The answer file at path of agent (releaseindex::kVersionListAgent, ...) for that version
  // argument, before anything of it is read: kIndexNotNamed unless the index names those bytes.
  Outcome checkAnswer(const std::string& version, const char* agent, const std::string& path, int32_t primary) const;
  // The local source's list file as copied to path: kIndexNotNamed unless the index names it.
  Outcome checkList(const std::string& path, int32_t primary) const;
  // The most bytes the part that a file-list line names may bring: its size in the index, or
  // nothing without an index; kIndexNotNamed, published, when the index names no such part.
  Outcome partBound(const std::string& version, const std::string& line, std::optional<int64_t>& bound,
                    int32_t primary) const;
  // A part whose transfer went beyond partBound: kIndexMismatch.
  Outcome refuseLongPart(const std::string& line, int32_t primary) const;
  // A part once it has arrived at path: kIndexMismatch for another size or digest. arrived, when
  // given, is the part's measure taken as it arrived (ReceivedHashes): the file is not read.
  Outcome checkPart(const std::string& version, const std::string& line, const std::string& path, int32_t primary,
                    const releaseindex::Measure* arrived = nullptr) const;
  // A version's package at path, before its signature is verified: kIndexMismatch for another
  // size or digest; arrived as for checkPart.
  Outcome checkPackage(const std::string& version, const std::string& path, int32_t primary,
                       const releaseindex::Measure* arrived = nullptr) const;
  // Whether a stored package at path is another than the index names for the version (that
  // version was published again): logged when it is. False without an index.
  bool isStale(const std::string& version, const std::string& path) const;
  // A version offered or staged to a host at `current`: kIndexRolledBack (or kIndexNotNamed) when
  // the index does not put it after `current`.
  Outcome checkComesAfter(const std::string& candidate, const std::string& current, int32_t primary) const;
  // A version offered to a host of that channel: kIndexNotNamed when the index puts it in a
  // channel outside the host's chain (releaseindex::checkChannel). Success without an index.
  Outcome checkChannel(const std::string& candidate, const std::string& hostChannel, int32_t primary) const;

 private:
  // The refusal, logged and published.
  static Outcome refuse(const releaseindex::Refusal& refusal, int32_t primary);
  // The check's verdict, published when it refuses.
  static Outcome verdict(const std::optional<releaseindex::Refusal>& refusal, int32_t primary);
  // What a source without an index leaves: success or, with a key and REQUIRE_INDEX, kIndexMissing.
  static Outcome withoutIndex(const Settings& settings);
  // The measure given, or that of the file at path.
  static std::optional<releaseindex::Measure> measured(const std::string& path, const releaseindex::Measure* arrived);
  // The source's index accepted, checked against the serial record and recorded.
  Outcome take(const releaseindex::IndexAnswer& answer, const Settings& settings);

  std::optional<releaseindex::ReleaseIndex> m_index;
};

}  // namespace ondravel::procedures

/*
 * Compares the measures (size and SHA-256) of what a source served with those its index names, and
 * places versions in the index's order and in its chain of channels. The measure checks look the
 * expected value up in the index, answer notNamed when there is no entry, and otherwise leave the
 * comparison to compared, which words the difference for the log. No state is kept here: the
 * caller measures first, with measureBytes or measureFile, and passes the result in.
 */
#include "releaseindex/IndexChecks.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/StdioFile.h"
#include "platform/FileSystem.h"

namespace releaseindex {

namespace {
constexpr size_t kPiece = size_t{256} * 1024;

Refusal notNamed(const std::string& what) { return Refusal{code::kIndexNotNamed, "l'index ne nomme pas " + what}; }

// kIndexNotNamed or kIndexMismatch (the refusal given) when the measure is not the index's.
std::optional<Refusal> compared(const std::string& what, const Measure& expected, const Measure& actual,
                                code::Signature refusal) {
  if (actual == expected) return std::nullopt;
  return Refusal{refusal, what + " : " + measureText(actual) + " au lieu de " + measureText(expected)};
}

std::string versionText(const std::string& version) { return "la version " + version; }

// The version-list answer for a version of another chain, the only answer its `foreign` line names.
std::optional<Refusal> checkForeignAnswer(const ReleaseIndex& index, const std::string& version,
                                          const std::string& agent, const Measure& answer) {
  const auto found = index.foreign.find(version);
  // Both causes give the same refusal, which names the version and not the agent.
  if (found == index.foreign.end() || agent != kVersionListAgent) return notNamed(versionText(version));
  return compared("la réponse " + agent + " pour " + versionText(version) + " (hors de la chaîne)", found->second,
                  answer, code::kIndexNotNamed);
}

// A host at a version of another chain moves to the chain's newest version, which is whole.
std::optional<Refusal> checkFromForeign(const ReleaseIndex& index, size_t candidatePlace, const std::string& current) {
  if (index.foreign.count(current) == 0) return notNamed(versionText(current));
  // With three versions the newest has place 2, and 2 + 1 == 3 lets it through; place 1 is refused
  // as rolled back.
  if (candidatePlace + 1 == index.versions.size()) return std::nullopt;
  return Refusal{code::kIndexRolledBack, versionText(index.versions[candidatePlace].name) +
                                             " n'est pas la dernière de la chaîne, seule proposée depuis " +
                                             versionText(current) + " (hors de la chaîne)"};
}

// The place of a channel in the index's chain; nothing when the chain does not name it.
std::optional<size_t> chainPlace(const ReleaseIndex& index, const std::string& channel) {
  // The parser does not refuse a channel written twice in the chain; such a name counts at its
  // first place.
  const auto found = std::find(index.chain.begin(), index.chain.end(), channel);
  if (found == index.chain.end()) return std::nullopt;
  return static_cast<size_t>(found - index.chain.begin());
}
}  // namespace

Measure measureBytes(const std::string& bytes) { return Measure{bytes.size(), signature::sha256(bytes)}; }

std::optional<Measure> measureFile(const std::string& path) {
  StdioFile file(platform::openRegularFileForReading(path));
  if (!file) return std::nullopt;
  signature::Sha256 hasher;
  Measure measure;
  std::vector<char> piece(kPiece);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) {
    hasher.update(piece.data(), n);
    measure.size += n;
  }
  // fread gives 0 both at the end of the file and on an error. Without this test, the digest of
  // the bytes read before an error would pass for that of the whole file.
  if (std::ferror(file.get())) return std::nullopt;
  measure.digest = hasher.finish();
  return measure;
}

std::optional<Refusal> checkAnswer(const ReleaseIndex& index, const std::string& version, const std::string& agent,
                                   const Measure& answer) {
  const IndexedVersion* const indexed = index.find(version);
  // The parser refuses a version line whose name a foreign line already has, so a name found here
  // is not also a foreign one.
  if (!indexed) return checkForeignAnswer(index, version, agent, answer);
  const auto found = indexed->answers.find(agent);
  const std::string what = "la réponse " + agent + " pour " + versionText(version);
  if (found == indexed->answers.end()) return notNamed(what);
  return compared(what, found->second, answer, code::kIndexNotNamed);
}

std::optional<Refusal> checkList(const ReleaseIndex& index, const Measure& list) {
  if (!index.list) return notNamed("de fichier liste");
  return compared("le fichier liste", *index.list, list, code::kIndexNotNamed);
}

const Measure* findPart(const ReleaseIndex& index, const std::string& version, const std::string& line) {
  const IndexedVersion* const indexed = index.find(version);
  if (!indexed) return nullptr;
  const auto found = indexed->parts.find(line);
  // The pointer goes into the index's own map: it must not outlive the index.
  return found == indexed->parts.end() ? nullptr : &found->second;
}

std::optional<Refusal> checkPart(const ReleaseIndex& index, const std::string& version, const std::string& line,
                                 const Measure& part) {
  const std::string what = "la partie " + line + " de " + versionText(version);
  const Measure* const expected = findPart(index, version, line);
  if (!expected) return notNamed(what);
  return compared(what, *expected, part, code::kIndexMismatch);
}

std::optional<Refusal> checkPackage(const ReleaseIndex& index, const std::string& version, const Measure& package) {
  const IndexedVersion* const indexed = index.find(version);
  if (!indexed) return notNamed(versionText(version));
  return compared("le paquet de " + versionText(version), indexed->package, package, code::kIndexMismatch);
}

std::optional<Refusal> checkComesAfter(const ReleaseIndex& index, const std::string& candidate,
                                       const std::string& current) {
  // The candidate must have a place before the host's version is looked at, since checkFromForeign
  // uses that place to reach into versions.
  const std::optional<size_t> candidatePlace = index.position(candidate);
  if (!candidatePlace) return notNamed(versionText(candidate));
  const std::optional<size_t> currentPlace = index.position(current);
  if (!currentPlace) return checkFromForeign(index, *candidatePlace, current);
  // Equal places are refused too: a host at place 1 is not offered place 1 again, only 2 or later.
  if (*candidatePlace > *currentPlace) return std::nullopt;
  return Refusal{code::kIndexRolledBack,
                 versionText(candidate) + " ne vient pas après " + versionText(current) + " dans l'index"};
}

std::optional<Refusal> checkChannel(const ReleaseIndex& index, const std::string& candidate,
                                    const std::string& hostChannel) {
  const IndexedVersion* const indexed = index.find(candidate);
  if (!indexed) return notNamed(versionText(candidate));
  const std::string& channel = indexed->channel;
  if (channel == hostChannel || channel == ondravel::hostkit::kDefaultChannel) return std::nullopt;
  const std::optional<size_t> versionPlace = chainPlace(index, channel);
  const std::optional<size_t> hostPlace = chainPlace(index, hostChannel);
  // Strictly before: with the chain A B C, a host on B takes a version of A and is refused one of
  // C. A channel that the chain does not name, on either side, is refused as well, so an index
  // without a chain line lets through only the host's own channel and the default one.
  if (versionPlace && hostPlace && *versionPlace < *hostPlace) return std::nullopt;
  return Refusal{code::kIndexNotNamed,
                 versionText(candidate) + " est du canal " + channel + ", hors de la chaîne du canal " + hostChannel};
}

}  // namespace releaseindex

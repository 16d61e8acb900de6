#include "releaseindex/IndexChecks.h"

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
  if (std::ferror(file.get())) return std::nullopt;
  measure.digest = hasher.finish();
  return measure;
}

std::optional<Refusal> checkAnswer(const ReleaseIndex& index, const std::string& version, const std::string& agent,
                                   const Measure& answer) {
  const IndexedVersion* const indexed = index.find(version);
  if (!indexed) return notNamed(versionText(version));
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
  const std::optional<size_t> candidatePlace = index.position(candidate);
  if (!candidatePlace) return notNamed(versionText(candidate));
  const std::optional<size_t> currentPlace = index.position(current);
  if (!currentPlace) return notNamed(versionText(current));
  if (*candidatePlace > *currentPlace) return std::nullopt;
  return Refusal{code::kIndexRolledBack,
                 versionText(candidate) + " ne vient pas après " + versionText(current) + " dans l'index"};
}

}  // namespace releaseindex

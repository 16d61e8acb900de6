// The sample depot as ondravel-publish wrote it into the build tree, signed by the real minisign
// with the sample key: each source's index is accepted under that key, and every answer, part,
// package and list file that the source serves has the size and digest its index gives.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "base/VersionFileName.h"
#include "releaseindex/IndexAcceptance.h"
#include "releaseindex/IndexChecks.h"
#include "support/TempDir.h"

namespace {

using releaseindex::Acceptance;
using releaseindex::Clock;
using releaseindex::IndexAnswer;
using releaseindex::ReleaseIndex;

// These constants are initialised in the order they are written, so kExamples must stay ahead of
// the two built from it.
const std::string kExamples = std::string(ONDRAVEL_BINARY_DIR) + "/examples";
const std::string kTree = kExamples + "/server/html/updates";
const std::string kLocalList = kExamples + "/local/liste.txt";

// A key file that does not parse fails the test here, and the default key returned then spares the
// callers an empty optional.
signature::PublicKey sampleKey() {
  const auto key = signature::parsePublicKeyFile(testsupport::readFile(kExamples + "/key/minisign.pub"));
  EXPECT_TRUE(key) << "the sample key";
  return key.value_or(signature::PublicKey{});
}

// Accepted under the sample key a second before it expires, whenever the build tree was made.
std::optional<ReleaseIndex> acceptedSample(const IndexAnswer& answer) {
  // The index is read twice: first without any key, only to learn when it expires, then through
  // acceptIndex, which checks it under the key at a moment derived from that expiry.
  const auto reading = releaseindex::readIndex(answer.index);
  EXPECT_TRUE(reading.index) << reading.refusal;
  if (!reading.index) return std::nullopt;
  const signature::PublicKey key = sampleKey();
  // With an expiry of 1000 the clock handed over reads 999, the last whole second before it. The
  // real time is never consulted, so an old build tree passes as well as a fresh one.
  const Clock::time_point before = Clock::time_point(std::chrono::seconds(reading.index->expiresAt - 1));
  Acceptance acceptance = releaseindex::acceptIndex(answer, &key, "SampleApp", before);
  EXPECT_TRUE(acceptance.index) << acceptance.refusal.reason;
  EXPECT_TRUE(acceptance.verified);
  // A member of a local object is not moved implicitly on return, so the move is spelled out to
  // avoid copying the index.
  return std::move(acceptance.index);
}

// The checks return a refusal when something does not match and nothing when all is well, so an
// empty optional is the success here.
void expectHolds(const std::optional<releaseindex::Refusal>& refusal, const std::string& what) {
  EXPECT_FALSE(refusal) << what << ": " << (refusal ? refusal->reason : "");
}

// A file that cannot be measured is reported with its path, and the empty measure then goes on to
// the caller's check instead of ending the loop over the other files.
releaseindex::Measure measured(const std::string& path) {
  const auto measure = releaseindex::measureFile(path);
  EXPECT_TRUE(measure) << path;
  return measure.value_or(releaseindex::Measure{});
}

TEST(SamplePublicationTest, TheServersIndexIsSignedAndNamesEveryFileItServes) {
  ASSERT_TRUE(testsupport::fileExists(kTree + "/IndexVersion")) << "the sample depot is published at build time";
  // The server keeps the index and its signature in one file, which has to be split before either
  // can be used.
  const auto answer = releaseindex::splitIndexAnswer(testsupport::readFile(kTree + "/IndexVersion"));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->signature.empty());
  const std::optional<ReleaseIndex> index = acceptedSample(*answer);
  ASSERT_TRUE(index);
  ASSERT_FALSE(index->versions.empty());
  EXPECT_EQ(index->versions.front().answers.count(releaseindex::kSignatureAgent), 0u) << "the baseline is unsigned";
  for (const releaseindex::IndexedVersion& version : index->versions) {
    for (const auto& [agent, expected] : version.answers) {
      // Answers lie in one directory per agent with one file per version: agent URLVersion and a
      // version named 2 give URLVersion.answers/2 under the tree.
      const std::string path = kTree + "/" + agent + ".answers/" + version.name;
      expectHolds(releaseindex::checkAnswer(*index, version.name, agent, measured(path)), path);
    }
    std::set<std::string> listed;
    std::istringstream fileList(testsupport::readFile(kTree + "/URLVersion.answers/" + version.name));
    std::string header;
    // Taking the header off first matters, because the loop below treats every remaining line as a
    // part.
    ASSERT_TRUE(std::getline(fileList, header)) << version.name << ": a file list starts with its header";
    EXPECT_EQ(header, "pkg/" + version.name);
    std::string package;
    // A line serves both as the part's key in the index and as its path under the tree. The bytes
    // are joined in the order of the list, which is the order the package check depends on.
    for (std::string line; std::getline(fileList, line);) {
      listed.insert(line);
      expectHolds(releaseindex::checkPart(*index, version.name, line, measured(kTree + "/" + line)), line);
      package += testsupport::readFile(kTree + "/" + line);
    }
    std::set<std::string> named;
    for (const auto& [line, part] : version.parts) named.insert(line);
    // The loop above only shows that listed lines are in the index. Comparing the sets also
    // catches a part that the index names and the file list leaves out.
    EXPECT_EQ(listed, named) << version.name << ": the file list's lines are the index's parts";
    // Parts that are each correct but listed in the wrong order would pass one by one and fail
    // here, since the digest is taken over the joined bytes.
    expectHolds(releaseindex::checkPackage(*index, version.name, releaseindex::measureBytes(package)), version.name);
  }
}

TEST(SamplePublicationTest, TheLocalSourcesIndexNamesItsListAndPackages) {
  IndexAnswer answer;
  ASSERT_EQ(releaseindex::readLocalIndex(kLocalList, answer), signature::TextRead::Read);
  EXPECT_FALSE(answer.signature.empty());
  const std::optional<ReleaseIndex> index = acceptedSample(answer);
  ASSERT_TRUE(index);
  expectHolds(releaseindex::checkList(*index, measured(kLocalList)), kLocalList);
  for (const releaseindex::IndexedVersion& version : index->versions) {
    // The local source holds each package as one whole archive, so it is measured directly, with
    // no parts to join.
    const std::string package = kExamples + "/local/inter" + versionFileName(version.name) + ".zip";
    expectHolds(releaseindex::checkPackage(*index, version.name, measured(package)), package);
  }
}

TEST(SamplePublicationTest, BothSourcesOfOnePublicationShareItsSerial) {
  const auto server = releaseindex::splitIndexAnswer(testsupport::readFile(kTree + "/IndexVersion"));
  IndexAnswer local;
  ASSERT_TRUE(server);
  ASSERT_EQ(releaseindex::readLocalIndex(kLocalList, local), signature::TextRead::Read);
  // Both indexes are read without a key here, as only their contents are compared; acceptance
  // under the key is covered by the tests above.
  const auto serverIndex = releaseindex::readIndex(server->index).index;
  const auto localIndex = releaseindex::readIndex(local.index).index;
  ASSERT_TRUE(serverIndex && localIndex);
  EXPECT_EQ(serverIndex->serial, localIndex->serial);
  EXPECT_NE(serverIndex->digest, localIndex->digest) << "so the serial record keeps one line per kind of source";
}

}  // namespace

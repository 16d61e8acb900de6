// What a source serves against what its index names: answers, file lists, the local list, parts
// and packages, each with its code; the order of versions; files measured in pieces as sha256sum
// measures them.
#include "releaseindex/IndexChecks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "IndexTexts.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

namespace {

using namespace indextexts;
using releaseindex::kFileListAgent;
using releaseindex::kSignatureAgent;
using releaseindex::kVersionListAgent;
using releaseindex::measureBytes;
using releaseindex::Refusal;
using releaseindex::ReleaseIndex;

// Looks an answer up by version and agent and compares size and digest. No value means that the
// check holds.
TEST(IndexChecksTest, AnAnswerMustBeTheOneTheIndexNamesForItsVersionAndAgent) {
  const ReleaseIndex index = readOrFail(serverIndex());
  struct Case {
    const char* what;
    const char* version;
    const char* agent;
    std::string bytes;
    std::optional<code::Signature> expected;
  };
  // An empty answer is right where the index names one of size 0, as for the list of 2.0, and
  // refused where the version has no line for the agent, as for the signature of 1.0. Bytes that
  // differ and names that are unknown share one code.
  const Case cases[] = {
      {"the version list for 1.0", "1.0", kVersionListAgent, kList10, std::nullopt},
      {"the file list of 1.0", "1.0", kFileListAgent, kFiles10, std::nullopt},
      {"the signature of 1.1", "1.1", kSignatureAgent, kSignature11, std::nullopt},
      {"an empty version list for the newest", "2.0", kVersionListAgent, "", std::nullopt},
      {"a version list of another version", "1.0", kVersionListAgent, kList11, code::kIndexNotNamed},
      {"a file list of another publication", "1.1", kFileListAgent, "pkg/1.1/1.1.zip.001\npkg/1.1/1.1.zip.002\n",
       code::kIndexNotNamed},
      {"one byte changed", "1.0", kFileListAgent, "pkg/1.0/1.0.zip.001\npkg/1.0/1.0.zip.003\n", code::kIndexNotNamed},
      {"one byte more", "1.0", kVersionListAgent, kList10 + "\n", code::kIndexNotNamed},
      {"an answer of an agent the version has none of", "1.0", kSignatureAgent, "", code::kIndexNotNamed},
      {"a version the index does not name", "1.5", kVersionListAgent, kList10, code::kIndexNotNamed},
      {"an agent the index does not know", "1.0", "OtherVersion", kList10, code::kIndexNotNamed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codeOf(releaseindex::checkAnswer(index, c.version, c.agent, measureBytes(c.bytes))), c.expected)
        << c.what;
}

TEST(IndexChecksTest, ALocalListMustBeTheIndexs) {
  const ReleaseIndex local = readOrFail(localIndex("~1.0\n#2.0\n"));
  EXPECT_EQ(codeOf(releaseindex::checkList(local, measureBytes("~1.0\n#2.0\n"))), std::nullopt);
  EXPECT_EQ(codeOf(releaseindex::checkList(local, measureBytes("~1.0\n~2.0\n"))), code::kIndexNotNamed);
  EXPECT_EQ(codeOf(releaseindex::checkList(local, measureBytes(""))), code::kIndexNotNamed);
  const ReleaseIndex server = readOrFail(serverIndex());
  // An index without a list line names no list, so even an empty one is refused.
  EXPECT_EQ(codeOf(releaseindex::checkList(server, measureBytes(""))), code::kIndexNotNamed) << "no list line";
}

TEST(IndexChecksTest, APartHasTheSizeAndDigestOfItsFileListLine) {
  const ReleaseIndex index = readOrFail(serverIndex());
  // Stops the test on a null pointer, which the next line would dereference.
  ASSERT_NE(releaseindex::findPart(index, "1.0", "pkg/1.0/1.0.zip.001"), nullptr);
  EXPECT_EQ(releaseindex::findPart(index, "1.0", "pkg/1.0/1.0.zip.001")->size, kPart10a.size());
  EXPECT_EQ(releaseindex::findPart(index, "1.0", "pkg/1.1/1.1.zip.001"), nullptr) << "another version's part";
  EXPECT_EQ(releaseindex::findPart(index, "1.5", "pkg/1.0/1.0.zip.001"), nullptr);
  // The line is compared whole, so a CR left at its end makes it another name.
  EXPECT_EQ(releaseindex::findPart(index, "1.0", "pkg/1.0/1.0.zip.001\r"), nullptr);
  struct Case {
    const char* what;
    const char* version;
    const char* line;
    std::string bytes;
    std::optional<code::Signature> expected;
  };
  std::string changed = kPart10a;
  // One of the 100 bytes changes and the size stays, so the digest alone can tell.
  changed[50] = 'z';
  // Two codes are kept apart: a mismatch when the index names the part but the bytes differ, not
  // named when the version or the line is unknown. Asking for 1.0.zip.003 with the good bytes of
  // 002 gives the second.
  const Case cases[] = {
      {"the first part", "1.0", "pkg/1.0/1.0.zip.001", kPart10a, std::nullopt},
      {"the last part", "1.0", "pkg/1.0/1.0.zip.002", kPart10b, std::nullopt},
      {"a part with one byte changed", "1.0", "pkg/1.0/1.0.zip.001", changed, code::kIndexMismatch},
      {"a part with a byte more", "1.0", "pkg/1.0/1.0.zip.001", kPart10a + "a", code::kIndexMismatch},
      {"a part cut short", "1.0", "pkg/1.0/1.0.zip.002", "tai", code::kIndexMismatch},
      {"another part's bytes", "1.0", "pkg/1.0/1.0.zip.002", kPart10a, code::kIndexMismatch},
      {"a line the index does not name", "1.0", "pkg/1.0/1.0.zip.003", kPart10b, code::kIndexNotNamed},
      {"a version the index does not name", "1.5", "pkg/1.0/1.0.zip.001", kPart10a, code::kIndexNotNamed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codeOf(releaseindex::checkPart(index, c.version, c.line, measureBytes(c.bytes))), c.expected) << c.what;
}

TEST(IndexChecksTest, APackageHasTheSizeAndDigestOfItsVersion) {
  const ReleaseIndex index = readOrFail(serverIndex());
  EXPECT_EQ(codeOf(releaseindex::checkPackage(index, "1.0", measureBytes(kPart10a + kPart10b))), std::nullopt);
  // Both orders give 104 bytes, 100 and 4, so only the digest refuses the wrong one.
  EXPECT_EQ(codeOf(releaseindex::checkPackage(index, "1.0", measureBytes(kPart10b + kPart10a))), code::kIndexMismatch)
      << "its parts joined in another order";
  EXPECT_EQ(codeOf(releaseindex::checkPackage(index, "1.1", measureBytes(kPart10a + kPart10b))), code::kIndexMismatch)
      << "another version's package";
  EXPECT_EQ(codeOf(releaseindex::checkPackage(index, "3.0", measureBytes(kPart10a))), code::kIndexNotNamed);
  const ReleaseIndex local = readOrFail(localIndex(""));
  // A local index has no part lines, yet its packages are checked the same way.
  EXPECT_EQ(codeOf(releaseindex::checkPackage(local, "2.0", measureBytes(kPart20))), std::nullopt);
}

// The order is that of the version lines in the index, and the candidate must stand strictly later
// than the current version.
TEST(IndexChecksTest, AVersionMayBeOfferedOnlyAfterTheHostsInTheIndexsOrder) {
  const ReleaseIndex index = readOrFail(serverIndex());
  struct Case {
    const char* candidate;
    const char* current;
    std::optional<code::Signature> expected;
  };
  // With 1.0, 1.1 and 2.0 at places 0, 1 and 2, 2.0 after 1.1 holds, while 1.0 after 2.0 and 2.0
  // after itself are rolled back. If either name is not in the index there is no place to compare,
  // and the code says not named.
  const Case cases[] = {
      {"1.1", "1.0", std::nullopt},           {"2.0", "1.0", std::nullopt},
      {"2.0", "1.1", std::nullopt},           {"1.0", "2.0", code::kIndexRolledBack},
      {"1.1", "2.0", code::kIndexRolledBack}, {"2.0", "2.0", code::kIndexRolledBack},
      {"1.0", "1.0", code::kIndexRolledBack}, {"3.0", "1.0", code::kIndexNotNamed},
      {"2.0", "0.9", code::kIndexNotNamed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codeOf(releaseindex::checkComesAfter(index, c.candidate, c.current)), c.expected)
        << c.candidate << " after " << c.current;
}

TEST(IndexChecksTest, AFileIsMeasuredInPiecesAsSha256sumMeasuresIt) {
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    size_t size;
  };
  // The sizes stand around a piece of 256 KiB: none, part of one, exactly one, and three with 17
  // bytes left over (786449), where a reader could drop the rest or count a piece twice.
  const Case cases[] = {{"an empty file", 0},
                        {"one byte", 1},
                        {"less than a piece", 1000},
                        {"exactly a piece", 256 * 1024},
                        {"several pieces and a rest", 3 * 256 * 1024 + 17}};
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    // The product alone repeats every 256 bytes, which would make all pieces alike. Adding i / 251
    // shifts the pattern: a byte one piece further on differs by 20 or 21, so pieces swapped or
    // read twice change the digest.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    const std::string path = dir.sub("file");
    testsupport::writeFile(path, bytes);
    const auto measure = releaseindex::measureFile(path);
    ASSERT_TRUE(measure) << c.what;
    // Measuring in pieces must give the same size and digest as measuring the bytes in one go.
    EXPECT_EQ(*measure, measureBytes(bytes)) << c.what;
    // The system's own program is the outside witness: measureFile() and measureBytes() could
    // share a mistake and still agree with each other.
    ASSERT_EQ(testsupport::run("sha256sum " + path + " > " + dir.sub("sum")), 0);
    // sha256sum prints the digest first, as 64 hexadecimal digits, followed by the file's name.
    EXPECT_EQ(testsupport::readFile(dir.sub("sum")).substr(0, 64), signature::digestText(measure->digest)) << c.what;
  }
}

TEST(IndexChecksTest, WhatIsNoRegularFileIsNotMeasured) {
  using testsupport::NonRegularFile;
  testsupport::TempDir dir;
  EXPECT_FALSE(releaseindex::measureFile(dir.sub("absent")));
  for (const NonRegularFile kind : {NonRegularFile::Fifo, NonRegularFile::LinkToDevice, NonRegularFile::Directory}) {
    // Each kind gets its own name, as the entry of the round before is still in the directory.
    const std::string path = dir.sub(std::string("kind") + std::to_string(static_cast<int>(kind)));
    testsupport::makeNonRegularFile(kind, path);
    // Set up before the measuring and kept until the round ends, so it is in place if opening the
    // FIFO blocks.
    testsupport::FifoWatchdog watchdog(path);
    EXPECT_FALSE(releaseindex::measureFile(path)) << testsupport::nameOf(kind);
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/CTraitementFichier.h"
#include "support/LogCapture.h"
#include "support/OtherFileSystemDir.h"
#include "support/TempDir.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class MergeTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp;
  testsupport::LogCapture log;
  CTraitementFichier processor;
  const std::string package = tmp.sub("package.zip");
};

TEST_F(MergeTest, PartsInOrderGiveTheirConcatenation) {
  const std::string big(5000, 'x');  // more than one copy block
  writeFile(tmp.sub("p1"), "first-");
  writeFile(tmp.sub("p2"), big);
  writeFile(tmp.sub("p3"), "-third");
  EXPECT_TRUE(processor.merge(package, tmp.sub("p1"), true));
  EXPECT_TRUE(processor.merge(package, tmp.sub("p2"), false));
  EXPECT_TRUE(processor.merge(package, tmp.sub("p3"), false));
  EXPECT_EQ(readFile(package), "first-" + big + "-third");
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::merge", "DEBUG"));

  EXPECT_TRUE(processor.merge(package, tmp.sub("p3"), true));
  EXPECT_EQ(readFile(package), "-third");
}

// The kernel copies within a file system; across two (or where it refuses) the read and write
// loop takes over: the package is the same either way, whatever the part's size.
TEST_F(MergeTest, PartsAreAppendedWholeOnOneFileSystemOrAcrossTwo) {
  testsupport::OtherFileSystemDir other;
  const std::string kernelChunks = std::string(256 * 1024 * 3 + 7, 'k');
  const std::string parts[] = {"", "1", std::string(100000, 'm'), kernelChunks};
  for (bool acrossFileSystems : {false, true}) {
    if (acrossFileSystems && !other.available()) continue;
    SCOPED_TRACE(acrossFileSystems ? "across two file systems" : "on one file system");
    const std::string partDirectory = acrossFileSystems ? other.path() : tmp.path();
    std::string expected = "first";
    writeFile(partDirectory + "/first", expected);
    ASSERT_TRUE(processor.merge(package, partDirectory + "/first", true));
    // Renamed into place on one file system, copied across two.
    EXPECT_EQ(std::filesystem::exists(partDirectory + "/first"), acrossFileSystems);
    for (size_t i = 0; i < std::size(parts); ++i) {
      const std::string part = partDirectory + "/part" + std::to_string(i);
      writeFile(part, parts[i]);
      ASSERT_TRUE(processor.merge(package, part, false)) << i;
      expected += parts[i];
    }
    EXPECT_EQ(readFile(package), expected);
  }
  EXPECT_FALSE(log.contains("merge", "ERROR"));
}

TEST_F(MergeTest, EmptyPartLeavesThePackageAsItWas) {
  writeFile(tmp.sub("p1"), "abc");
  writeFile(tmp.sub("empty"), "");
  ASSERT_TRUE(processor.merge(package, tmp.sub("p1"), true));
  EXPECT_TRUE(processor.merge(package, tmp.sub("empty"), false));
  EXPECT_EQ(readFile(package), "abc");
  EXPECT_TRUE(processor.merge(package, tmp.sub("empty"), true));
  EXPECT_TRUE(std::filesystem::exists(package));
  EXPECT_EQ(readFile(package), "");
}

TEST_F(MergeTest, MissingPartFailsAndAFirstPartLeavesThePackageEmpty) {
  writeFile(package, "old content");
  EXPECT_FALSE(processor.merge(package, tmp.sub("missing"), true));
  EXPECT_TRUE(log.contains("merge : Impossible d'ouvrir en lecture le fichier '" + tmp.sub("missing") + "'", "ERROR"));
  EXPECT_EQ(readFile(package), "");
}

TEST_F(MergeTest, PackageInAMissingDirectoryFails) {
  writeFile(tmp.sub("p1"), "abc");
  const std::string unreachable = tmp.sub("no/such/dir/package.zip");
  EXPECT_FALSE(processor.merge(unreachable, tmp.sub("p1"), false));
  EXPECT_TRUE(log.contains("merge : Impossible d'ouvrir en écriture le fichier '" + unreachable + "'", "ERROR"));
}

TEST_F(MergeTest, UnreadablePartIsAFailureNotAnEmptyCopy) {
  // A directory opens for reading on Linux but every read fails.
  std::filesystem::create_directory(tmp.sub("dirpart"));
  writeFile(package, "kept");
  EXPECT_FALSE(processor.merge(package, tmp.sub("dirpart"), false));
  EXPECT_TRUE(log.contains("merge : Erreur lecture fichier '" + tmp.sub("dirpart") + "'", "ERROR"));
  // As a first part with no package yet, it is never moved into the package's place either.
  std::filesystem::remove(package);
  EXPECT_FALSE(processor.merge(package, tmp.sub("dirpart"), true));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.sub("dirpart")));
  EXPECT_FALSE(std::filesystem::is_directory(package));
}

TEST_F(MergeTest, WriteFailureIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  writeFile(tmp.sub("p1"), std::string(100000, 'y'));
  EXPECT_FALSE(processor.merge("/dev/full", tmp.sub("p1"), false));
  EXPECT_TRUE(log.contains("merge: Erreur ecriture fichier", "ERROR"));
}

// A link planted under the package's name is replaced, never appended to: the file it leads to
// stays as it was, for the first part (moved or copied into place) and for a later one.
TEST_F(MergeTest, APackageIsNeverWrittenThroughALinkUnderItsName) {
  testsupport::TempDir outside;
  writeFile(outside.sub("secret"), "secret\n");
  for (const bool firstPart : {true, false}) {
    SCOPED_TRACE(firstPart ? "first part" : "later part");
    std::filesystem::remove(package);
    std::filesystem::create_symlink(outside.sub("secret"), package);
    writeFile(tmp.sub("p"), "part");
    EXPECT_TRUE(processor.merge(package, tmp.sub("p"), firstPart));
    EXPECT_FALSE(std::filesystem::is_symlink(package));
    EXPECT_EQ(readFile(package), "part");
    EXPECT_EQ(readFile(outside.sub("secret")), "secret\n");
  }
}

}  // namespace

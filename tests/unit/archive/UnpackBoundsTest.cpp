// The bounds every unpacking is held to before it writes: overlapping ZIP entries, the declared
// unpacked size against [Config] MAX_UNPACKED_MB and against the free space of a tiny file
// system, for ZIP and RAR; the dictionary sizes that 7-Zip method texts declare.
#include "archive/UnpackBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ArchiveTestSupport.h"
#include "archive/CTraitementFichier.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TinyFileSystem.h"
#include "support/ZipListing.h"

namespace fs = std::filesystem;
using archivetest::shellQuote;
using testsupport::zipWithListing;

namespace {

// The tests do not depend on this directory: the one check that reads it is left out where it is
// missing.
const std::string kRarFixtures = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar";

struct DictionaryCase {
  const char* methods;
  uint64_t bytes;
};

// A bare number is a power of two, so "LZMA2:24" means 2^24 bytes, or 16 MiB; with a k, m or g it
// is a count of such units, so "LZMA2:1536k" is 1536 * 1024 = 1572864. Sizes beyond 64 bits, such
// as 2^99, give UINT64_MAX instead of wrapping round to a small value that would pass a bound.
// Texts that declare no readable dictionary give 0.
TEST(DeclaredDictionary, ReadsTheLzmaAndPpmdCodersOfAMethodText) {
  const DictionaryCase cases[] = {
      {"LZMA2:24", uint64_t{1} << 24},
      {"LZMA:29", uint64_t{512} << 20},
      {"LZMA:384m", uint64_t{384} << 20},
      {"LZMA2:1536k", uint64_t{1536} << 10},
      {"BCJ LZMA2:26", uint64_t{1} << 26},
      {"LZMA:20 BCJ2 LZMA:30", uint64_t{1} << 30},
      {"PPMD:o6:mem24", uint64_t{1} << 24},
      {"PPMD:o32:mem192m", uint64_t{192} << 20},
      {"LZMA:3g", uint64_t{3} << 30},
      {"LZMA:99", UINT64_MAX},
      {"LZMA:99999999999999999999999m", UINT64_MAX},
      {"Copy", 0},
      {"Deflate", 0},
      {"7zAES:19 LZMA2:16", uint64_t{1} << 16},  // the cipher's number is its rounds, not a size
      {"Delta:4", 0},
      {"LZMA:abc", 0},
      {"", 0},
  };
  for (const DictionaryCase& c : cases) EXPECT_EQ(unpackbounds::declaredDictionary(c.methods), c.bytes) << c.methods;
}

class UnpackBounds : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(destination); }
  // Settings of the given mode, bounded by the free space alone.
  static UnpackSettings withMode(const char* mode) {
    UnpackSettings settings;
    settings.mode = mode;
    return settings;
  }
  // The mode keeps its default, which is enough for tests that call unzip or unrar directly and so
  // bypass the choice by mode.
  static UnpackSettings withMaxUnpackedMb(int64_t megabytes) {
    UnpackSettings settings;
    settings.limits.maxUnpackedMb = megabytes;
    return settings;
  }

  testsupport::TempDir tmp;
  testsupport::LogCapture log;
  const std::string archive = tmp.sub("package.zip");
  const std::string rar = tmp.sub("package.rar");
  const std::string destination = tmp.sub("out");
  // Built with default settings; a test that needs a mode or a size bound builds its own
  // processor, since settings are handed over at construction.
  CTraitementFichier processor;
};

// The first list holds the data of the local entries, the second pairs each listed name with an
// index into it. "first.txt" and "again.txt" both point at entry 0, so three files are listed over
// two pieces of data.
TEST_F(UnpackBounds, AZipWhoseDirectoryListsOneLocalEntrySeveralTimesIsRefusedBeforeWriting) {
  testsupport::writeFile(archive, zipWithListing({"the only data", "other data"},
                                                 {{"first.txt", 0}, {"second.txt", 1}, {"again.txt", 0}}));
  EXPECT_FALSE(processor.unzip(archive, destination));
  EXPECT_TRUE(archivetest::directoryNames(destination).empty()) << "nothing is written";
  // One refusal for the whole archive, not one for each entry concerned.
  EXPECT_EQ(log.count("Décompression refusée"), 1u);
  EXPECT_TRUE(log.contains("chevauche les données d'une autre entrée", "ERROR"));
}

// The control for the test above: the same builder with separate indexes gives a ZIP that unpacks,
// so the refusal comes from the repeated index and not from a malformed file. The empty entry
// shows that data of zero length does not count as an overlap.
TEST_F(UnpackBounds, TheSameBuilderWithDistinctEntriesUnpacks) {
  testsupport::writeFile(archive, zipWithListing({"one", "two", ""}, {{"a.txt", 0}, {"b.txt", 1}, {"empty.txt", 2}}));
  ASSERT_TRUE(processor.unzip(archive, destination));
  EXPECT_EQ(archivetest::listTree(destination),
            (std::map<std::string, std::string>{{"a.txt", "f:one"}, {"b.txt", "f:two"}, {"empty.txt", "f:"}}));
  EXPECT_FALSE(log.contains("Décompression refusée"));
}

// The other unpackers would write each listed entry: a ZIP is known by its bytes, not its name,
// and refused in every mode that unpacks, before anything is written.
TEST_F(UnpackBounds, AnOverlappingZipIsRefusedWhicheverUnpackerTheModeChooses) {
  const std::string package = tmp.sub("package.7z");
  testsupport::writeFile(package, zipWithListing({"the only data", "other data"},
                                                 {{"first.txt", 0}, {"second.txt", 1}, {"again.txt", 0}}));
  for (const char* mode : {"auto", "7z", "rar", "zip"}) {
    SCOPED_TRACE(mode);
    // Without this the count of exactly one refusal would fail from the second mode on.
    log.clear();
    EXPECT_FALSE(CTraitementFichier(withMode(mode)).extraction(package, destination));
    EXPECT_TRUE(archivetest::directoryNames(destination).empty()) << "nothing is written";
    EXPECT_EQ(log.count("Décompression refusée"), 1u);
    EXPECT_TRUE(log.contains("chevauche les données d'une autre entrée", "ERROR"));
  }
}

TEST_F(UnpackBounds, AZipWithDistinctEntriesStillGoesToTheEngineInAutoMode) {
  if (!testsupport::fileExists("/usr/lib/p7zip/7z.so")) GTEST_SKIP() << "the 7-Zip engine is not installed";
  testsupport::writeFile(archive, zipWithListing({"one", "two"}, {{"a.txt", 0}, {"b.txt", 1}}));
  ::testing::internal::CaptureStdout();
  // The result is held in a variable so that the capture of standard output is ended before
  // ASSERT_TRUE can return; the captured text itself is dropped.
  const bool unpacked = CTraitementFichier(withMode("auto")).extraction(archive, destination);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(archivetest::listTree(destination),
            (std::map<std::string, std::string>{{"a.txt", "f:one"}, {"b.txt", "f:two"}}));
  EXPECT_FALSE(log.contains("Décompression refusée"));
}

// Two MiB of zeros, a few KiB once packed: the declared size is what counts.
void writeZeros(const std::string& path, size_t mebibytes) {
  // The shift turns MiB into bytes: 2 << 20 is 2097152. The stream is a temporary, closed at the
  // end of the statement, so the file is complete when the caller packs it.
  std::ofstream(path, std::ios::binary) << std::string(mebibytes << 20, '\0');
}

TEST_F(UnpackBounds, MaxUnpackedMbBoundsTheDeclaredSizeOfZipAndRar) {
  const std::string source = tmp.sub("source");
  fs::create_directory(source);
  writeZeros(source + "/zeros.bin", 2);
  archivetest::zipTree(source, archive);
  // Entries are stored here, so this archive is as large as its content, while the ZIP of the same
  // zeros is tiny; both must be judged by the same declared size.
  archivetest::writeRar4(rar, {{"zeros.bin", 0100644, std::string(2u << 20, '\0')}});
  for (const bool isRar : {false, true}) {
    SCOPED_TRACE(isRar ? "rar" : "zip");
    // A new processor for each call, as the bound under test is part of its settings.
    const auto unpack = [&](int64_t maxUnpackedMb) {
      CTraitementFichier bounded(withMaxUnpackedMb(maxUnpackedMb));
      return isRar ? bounded.unrar(rar, destination) : bounded.unzip(archive, destination);
    };
    EXPECT_FALSE(unpack(1));
    EXPECT_TRUE(archivetest::directoryNames(destination).empty()) << "nothing is written";
    EXPECT_TRUE(log.contains("taille décompressée déclarée 2097152 octets, au-delà de [Config] MAX_UNPACKED_MB = 1 Mo",
                             "ERROR"));
    // 2 * 1048576 is 2097152, exactly the declared size: only a size above the bound is refused,
    // so the comparison must stay strict.
    EXPECT_TRUE(unpack(2)) << "the bound itself is admitted";
    // The RAR round starts by expecting an empty destination, which the files of the ZIP round
    // would spoil.
    fs::remove_all(destination);
    fs::create_directory(destination);
  }
}

TEST_F(UnpackBounds, AnArchiveThatWouldFillTheFileSystemIsRefusedWithItsFreeSpace) {
  testsupport::TinyFileSystem tiny(tmp.sub("tiny"), 4);
  if (!tiny.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string into = tmp.sub("tiny/out");
  // Created after the mount: a directory made earlier at this path would be hidden beneath the
  // mounted file system.
  fs::create_directory(into);
  const std::string source = tmp.sub("source");
  fs::create_directory(source);
  writeZeros(source + "/zeros.bin", 3);
  archivetest::zipTree(source, archive);
  EXPECT_FALSE(processor.unzip(archive, into));
  EXPECT_TRUE(archivetest::directoryNames(into).empty()) << "nothing is written";
  EXPECT_TRUE(log.contains("taille décompressée déclarée 3145728 octets, au-delà de la place libre de '" + into + "'",
                           "ERROR"));
  // A real RAR archive of a few KiB: the margin alone exceeds what the file system holds.
  if (fs::is_directory(kRarFixtures)) {
    EXPECT_FALSE(processor.unrar(kRarFixtures + "/rar5_multiple_files.rar", into));
    // The log is not cleared in between, so the ZIP's refusal above is the first of the two.
    EXPECT_EQ(log.count("au-delà de la place libre de '" + into + "'"), 2u);
    EXPECT_TRUE(archivetest::directoryNames(into).empty());
  }
  // The same processor accepts the archive elsewhere, so the refusal came from the room at the
  // destination and not from the archive or the settings.
  EXPECT_TRUE(processor.unzip(archive, destination)) << "the same archive where there is room";
}

}  // namespace

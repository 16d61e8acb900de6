// Consecutive runs stage versions over what earlier versions and runs left in the target: files
// that the 7-Zip engine staged read-only, entries that changed kind between two versions, names
// holding wildcard characters or ending in a dot. Every run stages, not only the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "ComponentFixture.h"
#include "support/LogCapture.h"

namespace {

using namespace testsupport;

struct StagedFile {
  std::string content;
  mode_t mode;
};

using Tree = std::map<std::string, StagedFile>;

// A 7z package made by the 7z program from a tree; the engine applies the stored modes.
void build7z(const TempDir& dir, const std::string& name, const Tree& files, const std::string& package) {
  const std::string root = dir.sub("trees/" + name);
  for (const auto& [path, file] : files) {
    const std::string full = root + "/" + path;
    ASSERT_EQ(run("mkdir -p \"$(dirname '" + full + "')\""), 0);
    writeFile(full, file.content);
    ASSERT_EQ(::chmod(full.c_str(), file.mode), 0);
  }
  ASSERT_EQ(run("cd '" + root + "' && 7z a -bd -y '" + package + "' . > /dev/null"), 0);
}

std::map<std::string, std::string> contents(const Tree& files) {
  std::map<std::string, std::string> tree;
  for (const auto& [path, file] : files) tree[path] = file.content;
  return tree;
}

bool isReadOnly(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

class RestagingRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    ASSERT_EQ(run("mkdir -p '" + dir.sub("depot") + "'"), 0);
    build7z(dir, "2.0", first, dir.sub("depot/inter2_0.7z"));
    build7z(dir, "2.1", second, dir.sub("depot/inter2_1.7z"));
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n~2.1\n");
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
    settings["Config/EXTRACT_MODE"] = "7z";
  }

  Codes runTo(const char* target) {
    closeOndravel();
    initialise();
    EXPECT_EQ(versionCount(), 2u);
    downloadUntil(target);
    EXPECT_TRUE(waitForRun());
    return codes();
  }

  const Tree first = {{"locked.txt", {"2.0 locked", 0444}},    {"kind", {"2.0 file", 0644}},
                      {"swap/inner.txt", {"2.0 inner", 0444}}, {"dA/g.txt", {"2.0 g", 0644}},
                      {"a!b.txt", {"2.0 a!b", 0644}},          {"v1./sub/f.txt", {"2.0 dotted", 0644}}};
  const Tree second = {{"locked.txt", {"2.1 locked", 0444}}, {"kind/inner.txt", {"2.1 now a directory", 0644}},
                       {"swap", {"2.1 now a file", 0644}},   {"d?/f.txt", {"2.1 d?", 0644}},
                       {"a!b.txt", {"2.1 a!b", 0644}},  // unpacked before the next one
                       {"a*b.txt", {"2.1 a*b", 0644}},       {"v1./sub/f.txt", {"2.1 dotted", 0444}}};
};

TEST_F(RestagingRun, EveryRunStagesOverWhatTheEarlierOnesLeft) {
  EXPECT_EQ(runTo("2.0"), (Codes{1, 1, 0}));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")), contents(first));
  ASSERT_TRUE(isReadOnly(dir.sub("target/locked.txt"))) << "the engine stages the stored read-only mode";

  // The run empties the target (read-only files included), restages 2.0 from the store, then
  // stages 2.1 over it; and the same again on the next run.
  std::map<std::string, std::string> expected = contents(second);
  expected["dA/g.txt"] = "2.0 g";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(runTo("2.1"), (Codes{1, 1, 0})) << "round " << round;
    EXPECT_EQ(stagedTreeOf(dir.sub("target")), expected) << "round " << round;
    EXPECT_TRUE(isReadOnly(dir.sub("target/locked.txt")));
    EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
    EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.1|" + realPath(dir.sub("target")) + "\n");
  }
}

// A staging that fails (here its last step, the flag file, whose directory is missing) drops the
// package from the store, whether the run had just copied it (-10) or found it there (-11): the
// next run reads the depot again and stages what it publishes now.
TEST_F(RestagingRun, APackageThatFailsStagingLeavesTheStoreAndTheNextRunReadsTheDepotAgain) {
  testsupport::LogCapture log;
  const std::string stored = dir.sub("work/MajListe/inter2_0.7z");
  const Tree corrected = {{"fixed.txt", {"2.0 corrected", 0644}}};
  const auto runWithFlag = [&](const std::string& flag) {
    settings["Config/FLAG_FILE"] = flag;
    return runTo("2.0");
  };
  const std::string missingDirectory = dir.sub("no-such-directory/MajDist.tmp");
  const std::string flag = dir.sub("work/MajDist.tmp");

  EXPECT_EQ(runWithFlag(missingDirectory), (Codes{1, code::kVersionFailed, 0}));
  EXPECT_FALSE(fileExists(stored)) << "the copied package left the store";
  EXPECT_EQ(log.count("retiré de MajListe : la version sera téléchargée à nouveau"), 1u);
  build7z(dir, "2.0-corrected", corrected, dir.sub("depot/inter2_0.7z.new"));
  ASSERT_EQ(run("mv -f '" + dir.sub("depot/inter2_0.7z.new") + "' '" + dir.sub("depot/inter2_0.7z") + "'"), 0);
  EXPECT_EQ(runWithFlag(flag), (Codes{1, 1, 0}));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")), contents(corrected)) << "the corrected publication, read from the depot";
  ASSERT_TRUE(fileExists(stored));

  EXPECT_EQ(runWithFlag(missingDirectory), (Codes{1, code::kStoredVersionFailed, 0}));
  EXPECT_FALSE(fileExists(stored)) << "the stored package left the store";
  build7z(dir, "2.0-again", first, dir.sub("depot/inter2_0.7z.new"));
  ASSERT_EQ(run("mv -f '" + dir.sub("depot/inter2_0.7z.new") + "' '" + dir.sub("depot/inter2_0.7z") + "'"), 0);
  EXPECT_EQ(runWithFlag(flag), (Codes{1, 1, 0}));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")), contents(first));
}

// A package whose one item is large and packs to almost nothing: the engine's decoders hold what
// SEVENZIP_MAX_DICTIONARY_MB allows, not the item. Measured in a host process of its own.
TEST_F(RestagingRun, TheEnginesMemoryStaysWithinTheDictionarySetting) {
#ifdef ONDRAVEL_SANITIZED
  GTEST_SKIP() << "the memory of a sanitizer build says nothing about the component";
#endif
  constexpr uint64_t kItemBytes = uint64_t{128} << 20;
  // The host's usual 10 MiB and the setting's 16 MiB stay far below it; holding the item passes it.
  constexpr long kPeakBoundKib = 80 * 1024;
  const std::string tree = dir.sub("trees/zeros");
  ASSERT_EQ(run("mkdir -p '" + tree + "' && head -c " + std::to_string(kItemBytes) + " /dev/zero > '" + tree +
                "/zeros.bin' && cd '" + tree + "' && 7z a -bd -y -m0=LZMA2:d=24 '" + dir.sub("depot/inter3_0.7z") +
                "' zeros.bin > /dev/null && rm zeros.bin"),
            0);
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~3.0\n");
  settings["Config/SEVENZIP_MAX_DICTIONARY_MB"] = "16";
  settings["Config/CONSOLE_TRACE"] = "0";
  writeIni();
  ASSERT_EQ(run("cd '" + dir.path() + "' && '" + ONDRAVEL_C_HOST + "' light-run 3.0 > host.out 2>&1"), 0);
  const std::string output = readFile(dir.sub("host.out"));
  EXPECT_NE(output.find("ex=1,1,0"), std::string::npos) << output;
  EXPECT_EQ(std::filesystem::file_size(dir.sub("target/zeros.bin")), kItemBytes);
  const size_t peak = output.find("peak_kib=");
  ASSERT_NE(peak, std::string::npos) << output;
  const long peakKib = std::stol(output.substr(peak + std::strlen("peak_kib=")));
  RecordProperty("peak_kib", static_cast<int>(peakKib));
  EXPECT_GT(peakKib, 0);
  EXPECT_LT(peakKib, kPeakBoundKib);
}

}  // namespace

// Update runs in a host process whose disk fills up: no file may grow beyond a bound (a file-size
// limit of the process) while a part arrives, while the package is joined or copied from a local
// depot, while it is unpacked (ZIP and RAR), and for the log file itself. Each run ends with the
// code of the failed write, keeps what was staged whole before, and the next run, with room
// again, stages what an uninterrupted run stages.
#include "FaultRunFixture.h"
#include "platform/FreeSpace.h"
#include "support/LogCapture.h"
#include "support/TinyFileSystem.h"

namespace {

using namespace testsupport;

// Room for every file of a run but the one the case makes too large (the host's log included).
constexpr size_t kRoom = 1u << 20;

const PublishedVersion kFirst = {
    "2.0", "", false, {{"a.txt", "a of 2.0"}, {"bin/run.sh*", "#!/bin/sh\necho 2.0\n"}}, {60}};

struct DiskFullCase {
  const char* name;
  PublishedVersion second;  // the version that does not fit; its recorded part is part 2
  const char* logText;      // the failed write as the component logs it
  const char* hostCodes;    // result, primary and secondary as the host prints them
  const char* fermeture;
  bool resumes;  // the next run goes on at the recorded part instead of fetching the version again
};

void PrintTo(const DiskFullCase& c, std::ostream* out) { *out << c.name; }

class HostWithoutRoom : public FaultRunFixture {
 protected:
  // One whole run of the C host from Ondravel.ini, with the file-size limit; what it printed.
  std::string runHostWithoutRoom(const std::string& target, size_t room = kRoom) {
    writeIni();
    const std::string command = "cd '" + dir.path() + "' && ONDRAVEL_HOST_FILE_SIZE_LIMIT=" + std::to_string(room) +
                                " '" + ONDRAVEL_C_HOST + "' light-run " + target + " > host.out 2>&1";
    EXPECT_EQ(run(command), 0) << readFile(dir.sub("host.out"));
    return readFile(dir.sub("host.out"));
  }
};

class DiskFullRun : public HostWithoutRoom, public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(DiskFullRun, EndsWithTheWriteFailureStagesNothingPartialAndTheNextRunCompletes) {
  const DiskFullCase& param = GetParam();
  startServer({kFirst, param.second});
  const std::string output = runHostWithoutRoom("2.1");
  EXPECT_NE(output.find("count=2\n"), std::string::npos) << output;
  EXPECT_NE(output.find(std::string("ex=") + param.hostCodes + "\n"), std::string::npos) << output;
  EXPECT_NE(readFile(dir.sub("Ondravel.log")).find(param.logText), std::string::npos) << param.logText;
  // A failed write names the file and says the disk is full, not that the server cut its answer.
  if (std::string(param.logText).find("reception") != std::string::npos) {
    EXPECT_NE(readFile(dir.sub("Ondravel.log")).find(dir.sub("work/inter2.tmp") + "' : disque plein"),
              std::string::npos);
    EXPECT_EQ(readFile(dir.sub("Ondravel.log")).find("Erreur fichier corrompu"), std::string::npos);
  }

  EXPECT_EQ(stateValue("FERMETURE"), param.fermeture);
  EXPECT_EQ(stateValue("CURRENT_VERSION"), "2.1");
  EXPECT_EQ(stateValue("FICHIER_EN_COURS"), UpdateServer::partLine("2.1", 2));
  expectStaged(1);
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_1.zip")));

  // Room again, in this process: the first version is staged from its stored package, the second
  // one resumes at its recorded part or is fetched again from the start.
  const size_t part1Before = partRequests("2.1", 1);
  expectCompleteRun();
  EXPECT_EQ(partRequests("2.1", 1), part1Before + (param.resumes ? 0 : 1));
  EXPECT_EQ(partRequests("2.0", 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Room, DiskFullRun,
    ::testing::Values(
        // Part 2 alone is larger than the room: the first attempt fills the part file and falls
        // short of the announced length; the later ones go on at its end, and their entity, which the
        // file's buffer takes first, falls short too when the buffer cannot be written.
        DiskFullCase{"WhileAPartArrives",
                     {"2.1", "", false, {{"a.txt", "a of 2.1"}, {"b/c.bin", noise(1600000)}}, {1000, 1500000}},
                     "Erreur ecriture fichier de reception '",
                     "1,-1,0",
                     "REPRISE_POSSIBLE",
                     true},
        // Each part fits, the joined package does not: appending part 2 fails. The next run cuts
        // the package back to part 1, recorded with part 2's beginning, and joins part 2 again.
        DiskFullCase{"WhileThePackageIsJoined",
                     {"2.1", "", false, {{"a.txt", "a of 2.1"}, {"b/c.bin", noise(1600000)}}, {600000, 1200000}},
                     "merge: Erreur ecriture fichier",
                     "1,-10,0",
                     "REPRISE_POSSIBLE",
                     true},
        // A small package whose file unpacks beyond the room; the package is then deleted, and
        // without it the next run fetches the version from its first part.
        DiskFullCase{
            "WhileThePackageIsUnpacked",
            {"2.1", "", false, {{"a.txt", "a of 2.1"}, {"big/zeros.bin", std::string(4u << 20, '\0')}}, {1000}},
            "do_extract_currentfile : Erreur à l'extraction du fichier courant",
            "1,-10,0",
            "REPRISE_POSSIBLE",
            false}),
    [](const ::testing::TestParamInfo<DiskFullCase>& info) { return std::string(info.param.name); });

// CIBLE on a file system of its own, where the staging copies the unpacked tree, that cannot take
// it: only the move into CIBLE fails, so the package that unpacked stays stored, and the next run,
// with room again, stages it without downloading it.
struct TargetCase {
  const char* name;
  const char* mountOptions;  // the target's file system as the first run finds it
  const char* logText;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class TargetWithoutRoom : public HostWithoutRoom, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetWithoutRoom, KeepsTheUnpackedPackageAndTheNextRunStagesItWithoutADownload) {
  // The reserve and 1 MiB beyond it: less than the 2 MiB of the tree.
  TinyFileSystem target(dir.sub("target"), static_cast<unsigned>(platform::kReservedBytes >> 20) + 1);
  if (!target.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  startServer({{"2.0", "", false, {{"a.txt", "a of 2.0"}, {"big.bin", noise(2u << 20)}}, {}}});
  // The initialisation marks the empty target as the component's own; then it changes.
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  ASSERT_EQ(run(std::string("mount -o remount,") + GetParam().mountOptions + " '" + dir.sub("target") + "'"), 0);
  LogCapture log;
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_TRUE(log.contains(GetParam().logText, "ERROR")) << GetParam().logText;
  EXPECT_TRUE(log.contains("'" + dir.sub("target") + "'", "ERROR"));
  EXPECT_TRUE(log.contains("conservé dans MajListe", "WARN"));
  EXPECT_EQ(digest(readFile(dir.sub("work/MajListe/inter2_0.zip"))), digest(packages.at("2.0")));
  EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));

  ASSERT_EQ(run("mount -o remount,rw,size=64m '" + dir.sub("target") + "'"), 0);
  closeOndravel();
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  EXPECT_EQ(versionInfo(0).saved, 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  expectStaged(1);
  EXPECT_EQ(partRequests("2.0", 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(Target, TargetWithoutRoom,
                         ::testing::Values(TargetCase{"WithoutRoomForTheTree", "rw", "place insuffisante dans zone4"},
                                           TargetCase{"ReadOnly", "ro,size=64m", "déplacement zone3 vers zone4 râté"}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// From a local depot the package is copied into the store: a copy that does not fit is removed,
// so that the next discovery does not offer a truncated package as stored.
TEST_F(HostWithoutRoom, ALocalPackageThatDoesNotFitIsNotKeptAndTheNextRunCompletes) {
  versions = {kFirst, {"2.1", "", false, {{"a.txt", "a of 2.1"}, {"b/c.bin", noise(1600000)}}, {}}};
  run("mkdir -p '" + dir.sub("depot") + "'");
  for (const PublishedVersion& version : versions) {
    packages[version.name] = buildZip(dir, version.files);
    writeFile(dir.sub("depot/inter" + fileNameOf(version.name) + ".zip"), packages[version.name]);
  }
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n~2.1\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  const std::string output = runHostWithoutRoom("2.1");
  EXPECT_NE(output.find("ex=1,-10,0\n"), std::string::npos) << output;
  EXPECT_NE(readFile(dir.sub("Ondravel.log")).find("Erreur getFileListToDownload() -> pb copie"), std::string::npos);
  EXPECT_EQ(stateValue("CURRENT_VERSION"), "2.1");
  expectStaged(1);
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_1.zip")));

  initialise();
  ASSERT_EQ(versionCount(), 2u);
  EXPECT_EQ(versionInfo(0).saved, 1u);
  EXPECT_EQ(versionInfo(1).saved, 0u);
  expectCompleteRun();
}

// A local package is copied into the store as a part is fetched: one that would leave less than
// the reserve free in the working directory is not copied at all.
TEST_F(HostWithoutRoom, ALocalPackageBeyondTheRoomOfTheWorkingDirectoryIsNotCopied) {
  TinyFileSystem work(dir.sub("work"), static_cast<unsigned>(platform::kReservedBytes >> 20) + 1);
  if (!work.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  versions = {{"2.0", "", false, {{"a.txt", "a of 2.0"}, {"big.bin", noise(2u << 20)}}, {}}};
  run("mkdir -p '" + dir.sub("depot") + "'");
  writeFile(dir.sub("depot/inter2_0.zip"), buildZip(dir, versions[0].files));
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  LogCapture log;
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_TRUE(log.contains(
      "Erreur getFileListToDownload() -> place insuffisante dans '" + dir.sub("work/MajListe") + "'", "ERROR"));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.zip")));
  expectStaged(0);
}

// The log file is where a full disk shows first: with no room left for it, its lines are lost
// and the run goes on as if it had room.
TEST_F(HostWithoutRoom, ALogFileWithoutRoomLosesItsLinesAndTheRunGoesOn) {
  startServer({kFirst, {"2.1", "", false, {{"a.txt", "a of 2.1"}, {"b/c.bin", noise(5000)}}, {1000}}});
  writeFile(dir.sub("Ondravel.log"), std::string(kRoom, '.'));
  const std::string output = runHostWithoutRoom("2.1");
  EXPECT_NE(output.find("count=2\n"), std::string::npos) << output;
  EXPECT_NE(output.find("ex=1,1,0\n"), std::string::npos) << output;
  // Only what the library logged when it was loaded, before the host set its limit, got in.
  EXPECT_EQ(readFile(dir.sub("Ondravel.log")).find("Get : SUCCES"), std::string::npos);
  expectStaged(2);
  EXPECT_EQ(stateValue("FERMETURE"), "FIN_OK");
}

// A real RAR package from a local depot, whose first file unpacks beyond the room (the log file
// reaches the limit as well): nothing of it is staged and the package is not kept.
TEST_F(HostWithoutRoom, ARarPackageThatUnpacksBeyondTheRoomStagesNothing) {
  const std::string fixture = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar/rar_compress_normal.rar";
  if (!fileExists(fixture)) GTEST_SKIP() << "no RAR fixtures in " << ONDRAVEL_SHARED_DIR;
  // 14617 bytes of package, files of 20111 bytes once unpacked.
  constexpr size_t kRarRoom = 16384;
  run("mkdir -p '" + dir.sub("depot") + "' '" + dir.sub("expected") + "'");
  ASSERT_EQ(run("cp '" + fixture + "' '" + dir.sub("depot/inter2_0.rar") + "' && chmod u+w '" +
                dir.sub("depot/inter2_0.rar") + "' && bsdtar -xf '" + fixture + "' -C '" + dir.sub("expected") + "'"),
            0);
  ASSERT_EQ(readFile(dir.sub("expected/LibarchiveAddingTest.html")).size(), 20111u);
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  settings["Config/EXTRACT_MODE"] = "rar";
  const std::string output = runHostWithoutRoom("2.0", kRarRoom);
  EXPECT_NE(output.find("ex=1,-10,0\n"), std::string::npos) << output;
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
  EXPECT_FALSE(fileExists(dir.sub("work/MajDist.tmp")));
  EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.rar")));

  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(digests(stagedTreeOf(dir.sub("target"))), digests(treeOf(dir.sub("expected"))));
}

}  // namespace

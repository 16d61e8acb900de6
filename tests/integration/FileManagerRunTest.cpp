// Staging through the file-manager library, through the exports, with the stub library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/LogCapture.h"

namespace {

using namespace testsupport;

// Splits at each newline. The newline that ends the text adds no empty element, and an empty text
// gives an empty vector, so a record file compares as one element per recorded line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A local depot with two versions whose packages hold one directory, "app".
class FileManagerRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    run("mkdir -p '" + dir.sub("depot") + "'");
    // Both packages keep their files under "app", the same name the stub is told to return as its
    // reference name below; the two must change together, since the expected prepareMaj paths end
    // in "/app".
    writeFile(dir.sub("depot/inter2_0.zip"), buildZip(dir, {{"app/a.txt", "2.0"}}));
    writeFile(dir.sub("depot/inter2_1.zip"), buildZip(dir, {{"app/a.txt", "2.1"}, {"app/b.txt", "b"}}));
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n~2.1\n");
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
    settings["Config/FILE_MANAGER"] = FILEMANAGER_STUB;
    // The last argument 1 overwrites a value left by an earlier test, so each test records into
    // its own directory.
    setenv("ONDRAVEL_FM_STUB_RECORD", dir.sub("calls.txt").c_str(), 1);
    setenv("ONDRAVEL_FM_STUB_RECORD_LOADS", "1", 1);
    setenv("ONDRAVEL_FM_STUB_REFNAME", "app", 1);
    setenv("ONDRAVEL_FM_STUB_LOGNAME", "/var/log/fm.log", 1);
  }
  void TearDown() override {
    // The environment outlives a test in the same process. SetUp does not reset this variable, so
    // without this line the failure set by one test would carry over into the next.
    unsetenv("ONDRAVEL_FM_STUB_FAIL");
    ComponentFixture::TearDown();
  }
  std::string scratch() const { return dir.sub("work/MajDecomp"); }
};

// Stages 2.0 twice in one process, with a close and a new initialisation between, then compares
// the whole call record, which covers both runs.
TEST_F(FileManagerRun, TheFourCallsStageTheVersionAndTheLibraryLoadsOnce) {
  LogCapture capture;
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/app/a.txt")), "2.0");
  // The library places the version beside the target's mark, which stays.
  EXPECT_EQ(stagedTreeOf(dir.sub("target")).size(), 1u);
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.0|" + dir.sub("target") + "\n");
  EXPECT_FALSE(fileExists(scratch()));
  EXPECT_TRUE(capture.contains("extractVersion() -> trace de FileManager disponible sous : /var/log/fm.log", "TRACE"));

  // A second staging in the same process: the stored package again, through the same library.
  closeOndravel();
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  // The package stored by the first run survives the close, so the second run starts with it
  // already saved.
  ASSERT_EQ(versionInfo(0).saved, 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/app/a.txt")), "2.0");
  EXPECT_EQ(stagedTreeOf(dir.sub("target")).size(), 1u);

  // Arguments as the library saw them when called (the buffers still empty).
  const std::string prepare =
      "prepareMaj\t" + scratch() + "/app\t" + scratch() + "\t" + dir.sub("target") + "/app\t" + dir.sub("target");
  const std::vector<std::string> once = {"initFileManager", "getNameLog\t1024", "getRefName\t1024", prepare};
  // "load" stands once, ahead of two rounds of the four calls: 1 + 4 + 4 = 9 lines. A second load,
  // a missing call or a changed order breaks the equality.
  std::vector<std::string> expected = {"load"};
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(lines(readFile(dir.sub("calls.txt"))), expected);
}

TEST_F(FileManagerRun, AFailingRefNameStagesNothingAndWritesNoFlagFile) {
  setenv("ONDRAVEL_FM_STUB_FAIL", "getRefName", 1);
  run("mkdir -p '" + dir.sub("work") + "'");
  // A flag file from an earlier staging is planted first, so its absence at the end shows that the
  // failed run removed it, not merely that none was written.
  writeFile(dir.sub("work/MajDist.tmp"), "1.0|/old\n");
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_FALSE(fileExists(dir.sub("target/app")));
  EXPECT_FALSE(fileExists(dir.sub("work/MajDist.tmp")));
  EXPECT_FALSE(fileExists(scratch()));
  // The failure comes at getRefName, so the record must stop short of prepareMaj, the call that is
  // given the target's paths.
  for (const std::string& call : lines(readFile(dir.sub("calls.txt"))))
    EXPECT_EQ(call.find("prepareMaj"), std::string::npos);
}

TEST_F(FileManagerRun, ALibraryLackingOneNameIsNotUsedAndTheRunFails) {
  // The binding is process-wide: a host process of its own binds the variant.
  settings["Config/FILE_MANAGER"] = FILEMANAGER_STUB_NOMOVEDIR;
  // The host is a separate process, so the changed setting has to be on disk before it starts.
  writeIni();
  // The host exits with 0 even though the run fails; the failure is read from the codes it prints,
  // ex=1,-10,0, and from the log.
  ASSERT_EQ(run("cd '" + dir.path() + "' && '" + ONDRAVEL_C_HOST + "' light-run 2.0 > host.out 2>&1"), 0);
  EXPECT_NE(readFile(dir.sub("host.out")).find("ex=1,-10,0"), std::string::npos) << readFile(dir.sub("host.out"));
  EXPECT_NE(readFile(dir.sub("Ondravel.log")).find("Erreur extractVersion() -> FileManager -> initFileManager échouée"),
            std::string::npos);
  EXPECT_FALSE(fileExists(dir.sub("target/app")));
  EXPECT_FALSE(fileExists(dir.sub("work/MajDist.tmp")));
}

}  // namespace

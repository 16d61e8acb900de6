/*
 * Drives CFileManager, a binding that loads a library from a path and forwards calls to it,
 * against a stub library that writes one line per call to a record file. The fixture hands the
 * record's path to the stub through an environment variable, so a test can compare the exact
 * sequence of calls and arguments with the ones it made. Two more variables steer the stub: one
 * gives the reference name to return, the other lists functions that must fail. The unusable
 * libraries run on the same fixture to show that nothing reaches the record.
 */
#include "filemanager/CFileManager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FileManagerStub.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

// True when the library file is mapped into this process.
bool isMapped(const std::string& library) {
  // An empty needle is found at position 0 of any text, so without the first test the empty path
  // would count as mapped.
  return !library.empty() && readFile("/proc/self/maps").find(library) != std::string::npos;
}

class CFileManagerTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process: settings left by an earlier test must be gone
  // before the stub is called.
  void SetUp() override {
    ::setenv(filemanagerstub::kRecordVariable, record.c_str(), 1);
    ::unsetenv(filemanagerstub::kFailVariable);
    ::unsetenv(filemanagerstub::kRefNameVariable);
  }
  void TearDown() override {
    ::unsetenv(filemanagerstub::kRecordVariable);
    ::unsetenv(filemanagerstub::kFailVariable);
    ::unsetenv(filemanagerstub::kRefNameVariable);
  }
  // A record that was never created means that no call was made, and reads as an empty string.
  std::string calls() const { return fileExists(record) ? readFile(record) : std::string(); }

  testsupport::TempDir temp;
  // Initialised from temp, so temp must stay declared before it.
  const std::string record = temp.sub("calls.txt");
};

TEST_F(CFileManagerTest, LibraryWithEveryNameIsBoundAndCalled) {
  CFileManager binding(FILEMANAGER_STUB);
  ASSERT_TRUE(binding.isLoaded());
  // Names such as copyFile stay private to the binding.
  EXPECT_EQ(::dlsym(RTLD_DEFAULT, "copyFile"), nullptr);
  ::setenv(filemanagerstub::kRefNameVariable, "Release-5.1", 1);

  EXPECT_EQ(binding.initFileManager(), 0);
  char name[1024] = "";
  EXPECT_EQ(binding.getRefName(name, sizeof name), 0);
  EXPECT_STREQ(name, "Release-5.1");
  // Four bytes hold three characters and the terminating null, so "Release-5.1" is cut to "Rel"
  // and the call still answers 0.
  char shortName[4] = "";
  EXPECT_EQ(binding.getRefName(shortName, sizeof shortName), 0);
  EXPECT_STREQ(shortName, "Rel");

  EXPECT_EQ(calls(), "initFileManager\ngetRefName\t1024\ngetRefName\t4\n");
}

TEST_F(CFileManagerTest, ResultsAndArgumentsPassUnchanged) {
  CFileManager binding(FILEMANAGER_STUB);
  ASSERT_TRUE(binding.isLoaded());
  const std::string scratch = temp.sub("MajDecomp"), target = temp.sub("MajDist");
  ASSERT_EQ(testsupport::run("mkdir -p '" + scratch + "/version' '" + target + "'"), 0);
  writeFile(scratch + "/version/app.bin", "app");

  EXPECT_EQ(binding.prepareMaj((scratch + "/version").c_str(), scratch.c_str(), (target + "/version").c_str(),
                               target.c_str()),
            0);
  EXPECT_EQ(readFile(target + "/version/app.bin"), "app");
  // The stub answers 2 when the entry cannot be moved, 1 for a call configured to fail.
  EXPECT_EQ(binding.prepareMaj("/nonexistent/a", "/nonexistent", (target + "/b").c_str(), target.c_str()), 2);
  ::setenv(filemanagerstub::kFailVariable, "initFileManager,moveDir", 1);
  EXPECT_EQ(binding.initFileManager(), 1);
  EXPECT_EQ(binding.moveDir("a", "b"), 1);
  // copyFile is not on the list of failing functions, so it still answers 0.
  EXPECT_EQ(binding.copyFile("a", "b"), 0);

  std::ostringstream expected;
  // Calls that failed are recorded too, with their arguments separated by tabs.
  expected << "prepareMaj\t" << scratch << "/version\t" << scratch << "\t" << target << "/version\t" << target << "\n"
           << "prepareMaj\t/nonexistent/a\t/nonexistent\t" << target << "/b\t" << target << "\n"
           << "initFileManager\nmoveDir\ta\tb\ncopyFile\ta\tb\n";
  EXPECT_EQ(calls(), expected.str());
}

struct UnusableCase {
  const char* name;
  const char* path;
};
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class CFileManagerUnusableTest : public CFileManagerTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(CFileManagerUnusableTest, EveryForwarderAnswersOneWithoutCallingAnything) {
  CFileManager binding(GetParam().path);

  EXPECT_FALSE(binding.isLoaded());
  // A library rejected for a missing name must not stay mapped after the constructor returns.
  EXPECT_FALSE(isMapped(GetParam().path));
  EXPECT_EQ(binding.initFileManager(), 1);
  char name[1024] = "untouched";
  EXPECT_EQ(binding.getRefName(name, sizeof name), 1);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(binding.prepareMaj("a", "b", "c", "d"), 1);
  EXPECT_EQ(binding.rollBackCopyMaj(), 1);
  EXPECT_EQ(calls(), "");
}

INSTANTIATE_TEST_SUITE_P(Libraries, CFileManagerUnusableTest,
                         ::testing::Values(UnusableCase{"lacking_moveDir", FILEMANAGER_STUB_WITHOUT_MOVEDIR},
                                           UnusableCase{"nonexistent", "/nonexistent/libfilemanager.so"},
                                           UnusableCase{"empty_path", ""}),
                         [](const ::testing::TestParamInfo<UnusableCase>& info) { return info.param.name; });

TEST_F(CFileManagerTest, ProcessWideBindingKeepsTheFirstPath) {
  CFileManager* first = CFileManager::getInstance(FILEMANAGER_STUB);
  // Had this path been tried, isLoaded() below would be false.
  CFileManager* second = CFileManager::getInstance("/nonexistent/libfilemanager.so");

  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(second->isLoaded());
  EXPECT_EQ(second->initFileManager(), 0);
  EXPECT_EQ(calls(), "initFileManager\n");
}

}  // namespace

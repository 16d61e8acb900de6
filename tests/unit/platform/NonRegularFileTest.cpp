// The copy and the read of a file accept only a regular file, through symbolic links: a FIFO (its
// writer may never come), a device (/dev/zero never ends) or a directory fails at once with 5.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

namespace {

using testsupport::NonRegularFile;

// Were /dev/zero copied, the copy would stop here instead of filling the disk.
platform::CopyProgress cancelPastOneMebibyte(uint64_t, uint64_t transferred, void*) {
  return transferred > 1024 * 1024 ? platform::CopyProgress::Cancel : platform::CopyProgress::Continue;
}

struct NonRegular {
  std::string name;
  std::string path;
};

class NonRegularSource : public ::testing::Test {
 protected:
  // Each kind of file that is not a regular one, among them a link to /dev/zero.
  std::vector<NonRegular> nonRegularFiles() {
    std::vector<NonRegular> made;
    for (NonRegularFile kind : {NonRegularFile::Fifo, NonRegularFile::LinkToDevice, NonRegularFile::Directory}) {
      made.push_back({testsupport::nameOf(kind), dir.sub(std::string("nonregular") + std::to_string(made.size()))});
      testsupport::makeNonRegularFile(kind, made.back().path);
    }
    made.push_back({"link to /dev/zero", dir.sub("zero")});
    EXPECT_EQ(::symlink("/dev/zero", made.back().path.c_str()), 0);
    return made;
  }
  testsupport::TempDir dir;
};

TEST_F(NonRegularSource, ACopyRefusesEverySourceButARegularFile) {
  for (const NonRegular& nonRegular : nonRegularFiles()) {
    SCOPED_TRACE(nonRegular.name);
    testsupport::FifoWatchdog watchdog(nonRegular.path);
    const std::string destination = dir.sub("copy");
    EXPECT_FALSE(platform::copyFileWithProgress(nonRegular.path, destination, cancelPastOneMebibyte, nullptr));
    EXPECT_EQ(platform::getLastError(), 5u);
    EXPECT_FALSE(testsupport::fileExists(destination));
  }
}

TEST_F(NonRegularSource, AReadRefusesEveryFileButARegularOne) {
  for (const NonRegular& nonRegular : nonRegularFiles()) {
    SCOPED_TRACE(nonRegular.name);
    testsupport::FifoWatchdog watchdog(nonRegular.path);
    std::FILE* file = platform::openRegularFileForReading(nonRegular.path);
    EXPECT_EQ(file, nullptr);
    if (file) std::fclose(file);
    EXPECT_EQ(platform::getLastError(), 5u);
  }
}

TEST_F(NonRegularSource, ARegularFileIsCopiedAndReadThroughALink) {
  testsupport::writeFile(dir.sub("plain"), "content");
  ASSERT_EQ(::symlink(dir.sub("plain").c_str(), dir.sub("link").c_str()), 0);
  ASSERT_TRUE(platform::copyFileWithProgress(dir.sub("link"), dir.sub("copy"), nullptr, nullptr));
  EXPECT_EQ(testsupport::readFile(dir.sub("copy")), "content");
  std::FILE* file = platform::openRegularFileForReading(dir.sub("link"));
  ASSERT_NE(file, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 7u);
  EXPECT_STREQ(text, "content");
  std::fclose(file);
  EXPECT_FALSE(platform::openRegularFileForReading(dir.sub("missing")));
  EXPECT_EQ(platform::getLastError(), 2u);
}

}  // namespace

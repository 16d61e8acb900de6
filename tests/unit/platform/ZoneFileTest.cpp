// The opening of the component's own files in its zones: never through a link, never waiting for a
// FIFO, a leftover that any user can plant removed and told, a directory left and told; the
// file emptied only once it proved a regular one. Confined to the test's directory.
#include "platform/ZoneFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "guard/PathGuard.h"
#include "platform/LastError.h"
#include "support/TempDir.h"

namespace {

using platform::Leftover;
using platform::ZoneAccess;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// One call of the leftover notice, kept so that a test can compare what was told with what it
// planted.
struct Notice {
  std::string path;
  Leftover kind;
  bool removed;
};
// Global because the notice is a plain function that carries no context of its own. It is emptied
// before each test and before each open that is checked.
std::vector<Notice> g_notices;
void record(const std::string& path, Leftover kind, bool removed) { g_notices.push_back({path, kind, removed}); }

enum class Planted { LinkOut, DanglingLink, Fifo, Socket, EmptyDirectory };

// What is planted under the name, how the notice must describe it, and whether the open must
// remove it.
struct PlantedCase {
  const char* name;
  Planted planted;
  Leftover kind;
  bool removed;
};

// The zone is a subdirectory of one temporary directory, while the targets of the planted links
// lie in a second one, so a link that is followed leaves a trace outside the zone.
class ZoneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices.clear();
    platform::setLeftoverNotice(&record);
    writeFile(outside.sub("secret"), "secret\n");
    ASSERT_EQ(::mkdir(dir.sub("zone").c_str(), 0755), 0);
  }
  // Unregisters the recorder, so that later tests in this process do not add to the list.
  void TearDown() override { platform::setLeftoverNotice(nullptr); }

  // A failed ASSERT returns only from this function, so the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void plant(Planted planted, const std::string& path) {
    switch (planted) {
      case Planted::LinkOut: ASSERT_EQ(::symlink(outside.sub("secret").c_str(), path.c_str()), 0); break;
      // Nothing creates "made" in this test, so if it exists at the end, an open has created a
      // file through the link.
      case Planted::DanglingLink: ASSERT_EQ(::symlink(outside.sub("made").c_str(), path.c_str()), 0); break;
      case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Planted::Socket: {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, because the copy below takes the terminating zero too.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // bind creates the socket's name in the file system, and the name stays after the
        // descriptor is closed. That is the leftover to be found.
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(socket);
        break;
      }
      case Planted::EmptyDirectory: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
    }
  }

  TempDir dir;
  TempDir outside;
};

TEST_F(ZoneFileTest, ALeftoverIsRemovedAndToldOrLeftAndToldAndNothingOutsideChanges) {
  const PlantedCase cases[] = {
      {"link to a file outside", Planted::LinkOut, Leftover::Link, true},
      {"dangling link", Planted::DanglingLink, Leftover::Link, true},
      {"FIFO", Planted::Fifo, Leftover::Fifo, true},
      {"socket", Planted::Socket, Leftover::Socket, true},
      {"empty directory", Planted::EmptyDirectory, Leftover::Directory, false},
  };
  const ZoneAccess accesses[] = {ZoneAccess::Read, ZoneAccess::Write, ZoneAccess::Append, ZoneAccess::Update};
  pathguard::Confinement confinement(dir.sub("zone"));
  int number = 0;
  for (const PlantedCase& c : cases) {
    for (const ZoneAccess access : accesses) {
      SCOPED_TRACE(std::string(c.name) + ", access " + std::to_string(static_cast<int>(access)));
      // A new name each round, file0 to file19 for five kinds and four accesses: a directory that
      // stays cannot disturb the next round.
      const std::string path = dir.sub("zone/file" + std::to_string(number++));
      ASSERT_NO_FATAL_FAILURE(plant(c.planted, path));
      g_notices.clear();
      const int fd = platform::openZoneFile(path, access);
      if (fd >= 0) ::close(fd);
      ASSERT_EQ(g_notices.size(), 1u);
      EXPECT_EQ(g_notices[0].path, path);
      EXPECT_EQ(g_notices[0].kind, c.kind);
      EXPECT_EQ(g_notices[0].removed, c.removed);
      // A reader finds nothing once the leftover is gone; a writer has a new regular file.
      const bool created = c.removed && access != ZoneAccess::Read;
      EXPECT_EQ(fd >= 0, created);
      if (!created) {
        // A reader whose leftover was removed finds no file, error 2. A directory stays in the way
        // whatever the access, so it gives "access denied".
        EXPECT_EQ(platform::getLastError(), c.removed ? 2u : platform::kErrorAccessDenied);
      }
      // symlink_status looks at the name itself, so a link to a regular file would not pass for
      // the new file.
      EXPECT_EQ(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)), created);
      EXPECT_EQ(std::filesystem::is_directory(std::filesystem::symlink_status(path)), !c.removed);
    }
  }
  EXPECT_EQ(readFile(outside.sub("secret")), "secret\n");
  EXPECT_FALSE(testsupport::fileExists(outside.sub("made")));
  // The guard allows only the zone, and its empty list shows that no open tried a path beyond it.
  EXPECT_TRUE(pathguard::refused().empty());
}

TEST_F(ZoneFileTest, ARegularFileIsEmptiedForWritingAndKeptOtherwiseAndADeviceIsTakenAsItIs) {
  const std::string path = dir.sub("zone/answer");
  const struct {
    ZoneAccess access;
    const char* written;
    // Every round starts from "old". Write empties it first, Append adds behind it, and Update
    // overwrites from the start without emptying, so "N" gives "Nld".
    const char* after;
  } cases[] = {
      {ZoneAccess::Write, "new", "new"},
      {ZoneAccess::Append, "+", "old+"},
      {ZoneAccess::Update, "N", "Nld"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    writeFile(path, "old");
    const int fd = platform::openZoneFile(path, c.access);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, c.written, std::strlen(c.written)), static_cast<ssize_t>(std::strlen(c.written)));
    ::close(fd);
    EXPECT_EQ(readFile(path), c.after);
  }
  std::FILE* stream = platform::openZoneStream(path, ZoneAccess::Read);
  ASSERT_NE(stream, nullptr);
  char text[8] = {};
  // The three bytes are the "Nld" left by the Update round: opening for reading has not emptied
  // the file.
  EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 3u);
  std::fclose(stream);
  // Only the administrator makes a device node: /dev/null stands for a file and stays.
  stream = platform::openZoneStream("/dev/null", ZoneAccess::Write);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  struct stat st {};
  // lstat shows the name itself: it is still a character device and was not replaced by a regular
  // file when opened for writing.
  ASSERT_EQ(::lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(g_notices.empty());
}

TEST_F(ZoneFileTest, TheSizeOfAZoneFileIsThatOfTheNameItself) {
  writeFile(dir.sub("zone/part"), "1234");
  ASSERT_EQ(::symlink(outside.sub("secret").c_str(), dir.sub("zone/link").c_str()), 0);
  uint64_t size = 0;
  ASSERT_TRUE(platform::zoneFileSize(dir.sub("zone/part"), size));
  EXPECT_EQ(size, 4u);
  // Following the link would give the 7 bytes of "secret" and its newline. The call has to fail
  // instead, as it does for a missing name.
  EXPECT_FALSE(platform::zoneFileSize(dir.sub("zone/link"), size));
  EXPECT_FALSE(platform::zoneFileSize(dir.sub("zone/missing"), size));
}

}  // namespace

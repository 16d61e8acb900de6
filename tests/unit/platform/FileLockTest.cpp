// The working-directory lock: exclusive per open file, held while the object lives, naming its
// holder; and the free space of a file system.
#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "hostkit/LockHolder.h"
#include "platform/FreeSpace.h"
#include "platform/LastError.h"
#include "support/TempDir.h"

namespace {

// The lock file is taken twice through separate opens in one process. The second attempt must fail
// although the caller already owns the lock, and it reports the caller's own pid as holder.
TEST(FileLock, OneHolderAtATimeEvenInOneProcessAndItNamesItsPid) {
  testsupport::TempDir dir;
  const std::string path = dir.sub("lock");
  // Starts at -1 so that the 0 expected after a successful acquire must have been written by the
  // call.
  int64_t holder = -1;
  {
    auto first = platform::FileLock::acquire(path, holder);
    ASSERT_TRUE(first);
    EXPECT_EQ(holder, 0);
    // The same file under another spelling must match, so comparing the raw path strings would not
    // do.
    EXPECT_TRUE(first->locks(dir.path() + "/./lock"));
    EXPECT_FALSE(first->locks(dir.sub("other")));
    EXPECT_EQ(ondravel::hostkit::lockHolder(path), ::getpid());
    EXPECT_FALSE(platform::FileLock::acquire(path, holder));
    EXPECT_EQ(holder, ::getpid());
  }
  EXPECT_EQ(ondravel::hostkit::lockHolder(path), 0) << "released with the object";
  EXPECT_TRUE(platform::FileLock::acquire(path, holder));
}

TEST(FileLock, AFileThatCannotBeCreatedIsNoLockAndTellsWhy) {
  testsupport::TempDir dir;
  int64_t holder = -1;
  EXPECT_FALSE(platform::FileLock::acquire(dir.sub("missing/lock"), holder));
  // A holder of 0 beside a failure means nobody has the lock, unlike a refusal, which names a pid.
  EXPECT_EQ(holder, 0);
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
  EXPECT_EQ(ondravel::hostkit::lockHolder(dir.sub("missing/lock")), 0);
}

TEST(FreeSpace, TellsTheRoomOfAFileSystemAndFailsForAMissingPath) {
  testsupport::TempDir dir;
  uint64_t bytes = 0;
  ASSERT_TRUE(platform::freeBytes(dir.path(), bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(platform::freeBytes(dir.sub("missing/deeper"), bytes));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
}

}  // namespace

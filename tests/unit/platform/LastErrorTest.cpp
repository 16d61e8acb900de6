/*
 * Checks the last-error value that platform functions leave behind when they fail. A number can be
 * set directly or mapped from errno, and it is read back through getLastError by the thread that
 * set it. The failWith functions return false, so a caller can report and return in one step.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/LastError.h"

namespace {

TEST(LastErrorTest, EachThreadHasItsOwn) {
  platform::setLastError(platform::kErrorAccessDenied);
  // Starts at 1 so that the expected 0 can only have come from getLastError in the new thread.
  uint32_t seenByOther = 1;
  std::thread other([&seenByOther] {
    seenByOther = platform::getLastError();
    platform::setLastError(platform::kErrorDirNotEmpty);
  });
  // Joining first makes the other thread's write to seenByOther visible and ensures its
  // setLastError has run before this thread's value is checked.
  other.join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(platform::getLastError(), platform::kErrorAccessDenied);
}

TEST(LastErrorTest, ErrnoValuesGetWindowsNumbers) {
  struct Case {
    int errnoValue;
    uint32_t expected;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3},  {EACCES, 5},         {EPERM, 5},  {EROFS, 5},  {EEXIST, 183},    {ENOTEMPTY, 145},
      {EXDEV, 17}, {ENOSPC, 112}, {ENAMETOOLONG, 206}, {EMFILE, 4}, {ENOMEM, 8}, {ECANCELED, 995}, {EDOM, 87},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::errorFromErrno(c.errnoValue), c.expected) << c.errnoValue;
}

TEST(LastErrorTest, FailWithErrnoSetsTheMappedNumber) {
  errno = ENOTEMPTY;
  EXPECT_FALSE(platform::failWithErrno());
  EXPECT_EQ(platform::getLastError(), platform::kErrorDirNotEmpty);
}

TEST(LastErrorTest, MissingPathTellsAMissingDirectoryFromAMissingFile) {
  errno = ENOENT;
  EXPECT_FALSE(platform::failWithErrnoOnPath("/tmp/ondravel-no-such-file"));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  // errno is set again because the calls and checks since the last assignment may have changed it.
  errno = ENOENT;
  EXPECT_FALSE(platform::failWithErrnoOnPath("/tmp/ondravel-no-such-dir/file"));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
}

}  // namespace

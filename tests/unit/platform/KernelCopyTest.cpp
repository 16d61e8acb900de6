/*
 * Tests how file copies and appends behave when the kernel's own copy calls refuse, stop halfway
 * or share blocks. The two calls are passed in as a table of function pointers; the fakes behind
 * it carry no state of their own, so they take their orders from one global and count their calls
 * there. A test sets that global, runs the copy with a progress routine that records every report,
 * then compares content, reports and counts. The global must be fresh for each run: the fixture
 * resets it before a test, and loops reset it for each case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "support/OtherFileSystemDir.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

// The kernel as the fakes below make it behave: how it refuses, and how many chunks it copies first.
struct FakeKernel {
  int refusal = EXDEV;
  // The number of calls passed on to the real kernel before the refusals begin.
  int chunksBeforeRefusal = 0;
  int clones = 0;
  int kernelChunks = 0;
};
FakeKernel fake;

// Follows the system call convention of -1 with the reason in errno, which is what the copy sees
// from a real kernel.
int refusingClone(int, int) {
  ++fake.clones;
  errno = fake.refusal;
  return -1;
}

int64_t refusingCopyRange(int in, int out, size_t size) {
  // With 2 chunks allowed, the first two calls go to the real kernel and the third fails. The
  // destination then already holds data, so the fallback has to carry on from there and not start
  // again.
  if (fake.kernelChunks < fake.chunksBeforeRefusal) {
    ++fake.kernelChunks;
    return platform::systemKernelCopy().copyRange(in, out, size);
  }
  errno = fake.refusal;
  return -1;
}

// A file system with shared blocks: the clone gives the whole content at once.
int sharingClone(int in, int out) {
  ++fake.clones;
  // Relies on each call moving both file positions on. The loop ends at 0, the end of the input,
  // or at an error; success is returned either way, and the test's content comparison would show a
  // short copy.
  while (platform::systemKernelCopy().copyRange(in, out, platform::ChunkCopier::kChunkSize) > 0) {
  }
  return 0;
}

// Must not be reached after a successful clone. The count reveals a call, and EIO is a real error,
// not one of the refusals tried below.
int64_t unexpectedCopyRange(int, int, size_t) {
  ++fake.kernelChunks;
  errno = EIO;
  return -1;
}

const platform::KernelCopy kRefusingKernel{&refusingClone, &refusingCopyRange};
const platform::KernelCopy kSharingKernel{&sharingClone, &unexpectedCopyRange};

struct ProgressCalls {
  std::vector<uint64_t> transferred;
  size_t cancelAtCall = 0;  // 0: never
};

platform::CopyProgress noteProgress(uint64_t, uint64_t transferred, void* userData) {
  auto* calls = static_cast<ProgressCalls*>(userData);
  calls->transferred.push_back(transferred);
  // The report is stored before the comparison, so calls count from 1 and a cancelAtCall of 0
  // matches none.
  return calls->transferred.size() == calls->cancelAtCall ? platform::CopyProgress::Cancel
                                                          : platform::CopyProgress::Continue;
}

// The slices the copy reports: 0 before the first, then one per chunk.
std::vector<uint64_t> slicesOf(uint64_t size) {
  std::vector<uint64_t> slices{0};
  for (uint64_t done = 0; done < size;) {
    // The last step is cut to the size. With a chunk of C bytes, 3C + 1234 gives 0, C, 2C, 3C and
    // 3C + 1234; a size of 0 gives the single 0.
    done = std::min<uint64_t>(done + platform::ChunkCopier::kChunkSize, size);
    slices.push_back(done);
  }
  return slices;
}

std::string unevenContent(size_t size) {
  std::string content(size, '\0');
  // The values run 0, 131, 11 and so on and repeat only after 251 bytes, a prime, so a block lost
  // or written twice shows unless its length is a multiple of 251.
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 % 251);
  return content;
}

class KernelCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = FakeKernel(); }

  // Only the addresses of the kernel table and the call log are stored, so both must outlive the
  // copy that uses these options.
  platform::CopyOptions options(const platform::KernelCopy& kernel, ProgressCalls& calls) {
    platform::CopyOptions copy;
    copy.routine = noteProgress;
    copy.userData = &calls;
    copy.kernel = &kernel;
    return copy;
  }

  testsupport::TempDir dir;
  // Three full chunks and a short one, so refusals after one or two chunks still leave work for
  // the buffer.
  const std::string content = unevenContent(platform::ChunkCopier::kChunkSize * 3 + 1234);
};

struct RefusalCase {
  const char* what;
  int refusal;
  int chunksBeforeRefusal;
};

// Where the kernel refuses to copy (across file systems on older kernels, without the call, on
// some file systems), or stops copying halfway, the read and write loop gives the same file, in
// the same slices, with the same stop checks.
TEST_F(KernelCopyTest, ACopyGoesOnThroughTheBufferWhereTheKernelRefuses) {
  const RefusalCase cases[] = {{"across file systems", EXDEV, 0},        {"no such call", ENOSYS, 0},
                               {"a file system that cannot", EINVAL, 0}, {"not supported", EOPNOTSUPP, 0},
                               {"refused after a chunk", EXDEV, 1},      {"refused after two chunks", EINVAL, 2}};
  const std::string source = dir.sub("source");
  writeFile(source, content);
  ::chmod(source.c_str(), 0750);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The two values given replace the defaults and the counters return to 0. SetUp runs once for
    // the test, not once for each case.
    fake = FakeKernel{c.refusal, c.chunksBeforeRefusal};
    ProgressCalls calls;
    ASSERT_TRUE(platform::copyRegularFile(source, dir.sub("copy"), options(kRefusingKernel, calls)));
    EXPECT_EQ(readFile(dir.sub("copy")), content);
    struct stat st {};
    ::stat(dir.sub("copy").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(calls.transferred, slicesOf(content.size()));
    // The clone is tried once and not again after its refusal, even when the copy goes on for
    // several chunks.
    EXPECT_EQ(fake.clones, 1);
    EXPECT_EQ(fake.kernelChunks, c.chunksBeforeRefusal);
  }
}

TEST_F(KernelCopyTest, AStopBetweenSlicesOfTheBufferedCopyLeavesNoFile) {
  const std::string source = dir.sub("source");
  writeFile(source, content);
  ProgressCalls calls;
  // The reports are 0, one chunk and two chunks, so the third one stops the copy with two chunks
  // already written.
  calls.cancelAtCall = 3;
  EXPECT_FALSE(platform::copyRegularFile(source, dir.sub("copy"), options(kRefusingKernel, calls)));
  EXPECT_EQ(platform::getLastError(), platform::kErrorRequestAborted);
  EXPECT_EQ(calls.transferred.size(), 3u);
  EXPECT_FALSE(fileExists(dir.sub("copy")));
}

// A reflink is the whole copy at once: one slice, the stop still asked after it.
TEST_F(KernelCopyTest, AReflinkIsOneSliceAndTheStopIsStillAsked) {
  const std::string source = dir.sub("source");
  writeFile(source, content);
  ProgressCalls calls;
  ASSERT_TRUE(platform::copyRegularFile(source, dir.sub("copy"), options(kSharingKernel, calls)));
  EXPECT_EQ(readFile(dir.sub("copy")), content);
  EXPECT_EQ(calls.transferred, (std::vector<uint64_t>{0, content.size()}));
  // A successful clone leaves nothing to copy, so the range call must not even be tried.
  EXPECT_EQ(fake.kernelChunks, 0);

  ProgressCalls stopped;
  // The second report comes after the clone, when the content is already complete. A stop at that
  // point must still remove the file.
  stopped.cancelAtCall = 2;
  EXPECT_FALSE(platform::copyRegularFile(source, dir.sub("stopped"), options(kSharingKernel, stopped)));
  EXPECT_EQ(platform::getLastError(), platform::kErrorRequestAborted);
  EXPECT_FALSE(fileExists(dir.sub("stopped")));
}

TEST_F(KernelCopyTest, AnEmptyFileIsNeverCloned) {
  const std::string source = dir.sub("empty");
  writeFile(source, "");
  ProgressCalls calls;
  ASSERT_TRUE(platform::copyRegularFile(source, dir.sub("copy"), options(kSharingKernel, calls)));
  EXPECT_EQ(readFile(dir.sub("copy")), "");
  EXPECT_EQ(fake.clones, 0);
  // The report before the first chunk is made even though no chunk follows.
  EXPECT_EQ(calls.transferred, std::vector<uint64_t>{0});
}

TEST_F(KernelCopyTest, AnAppendGoesOnThroughTheBufferWhereTheKernelRefuses) {
  for (const int chunksBeforeRefusal : {0, 1}) {
    SCOPED_TRACE(chunksBeforeRefusal);
    fake = FakeKernel{EXDEV, chunksBeforeRefusal};
    writeFile(dir.sub("part"), content);
    writeFile(dir.sub("package"), "head-");
    std::FILE* part = std::fopen(dir.sub("part").c_str(), "rb");
    std::FILE* package = std::fopen(dir.sub("package").c_str(), "ab");
    ASSERT_TRUE(part && package);
    EXPECT_EQ(platform::appendStream(part, package, kRefusingKernel), platform::AppendResult::Appended);
    std::fclose(part);
    // Buffered bytes may be written only at the close and can fail there, so its result is
    // checked, and the file is read back only afterwards.
    EXPECT_EQ(std::fclose(package), 0);
    EXPECT_EQ(readFile(dir.sub("package")), "head-" + content);
    EXPECT_EQ(fake.kernelChunks, chunksBeforeRefusal);
  }
}

// The system's own refusal: a copy onto another file system, in slices all the same.
TEST_F(KernelCopyTest, ACopyOntoAnotherFileSystemKeepsItsSlices) {
  testsupport::OtherFileSystemDir other;
  if (!other.available()) GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string source = dir.sub("source");
  writeFile(source, content);
  ProgressCalls calls;
  ASSERT_TRUE(platform::copyRegularFile(source, other.sub("copy"), options(platform::systemKernelCopy(), calls)));
  EXPECT_EQ(readFile(other.sub("copy")), content);
  EXPECT_EQ(calls.transferred, slicesOf(content.size()));
}

}  // namespace

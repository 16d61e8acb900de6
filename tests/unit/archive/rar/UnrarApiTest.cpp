/*
 * Calls the unrar C interface directly on fixture archives and checks its return codes and its
 * effects on the disk. The order of calls is open, read a header, process that entry, then read
 * the next header until the end code. openArchive wraps the opening and returns an owning handle,
 * so an archive is closed when its handle leaves scope, also after a failed assertion. The tests
 * also check that encrypted archives are refused and that the caller's locale is kept.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <filesystem>

#include "ArchiveTestSupport.h"
#include "archive/rar/UnrarApi.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace unrar;

namespace {

const std::string kFixtures = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar";

// A unique_ptr does not call its deleter on a null pointer, so a failed opening closes nothing.
struct HandleCloser {
  void operator()(void* handle) const { RARCloseArchive(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openArchive(const std::string& path, unsigned int mode, unsigned int& openResult) {
  // ArcName takes a writable, null-terminated buffer, so the path is copied. The buffer lives
  // until this function returns.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  RAROpenArchiveDataEx data{};
  data.ArcName = name.data();
  data.OpenMode = mode;
  Handle handle(RAROpenArchiveEx(&data));
  // When no handle is returned this code is the only reason given, so it is passed out in both
  // cases.
  openResult = data.OpenResult;
  return handle;
}

class UnrarApiTest : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running, so a machine without the fixtures reports
  // skipped tests and not failures.
  void SetUp() override {
    if (!fs::is_directory(kFixtures)) GTEST_SKIP() << "RAR fixtures not found in " << kFixtures;
  }
  testsupport::TempDir tmp;
};

TEST_F(UnrarApiTest, OpenFailuresGiveTheirCodesAndNoHandle) {
  unsigned int result = 0;
  EXPECT_EQ(openArchive(tmp.sub("missing.rar"), RAR_OM_EXTRACT, result), nullptr);
  EXPECT_EQ(result, static_cast<unsigned>(ERAR_EOPEN));
  testsupport::writeFile(tmp.sub("text.rar"), std::string(100, 'z'));
  EXPECT_EQ(openArchive(tmp.sub("text.rar"), RAR_OM_EXTRACT, result), nullptr);
  EXPECT_EQ(result, static_cast<unsigned>(ERAR_BAD_ARCHIVE));
}

TEST_F(UnrarApiTest, HeadersDescribeTheEntriesUntilTheEnd) {
  // Starts at 1 so that the 0 checked below must have come from the opening.
  unsigned int result = 1;
  Handle handle = openArchive(kFixtures + "/rar5_stored.rar", RAR_OM_LIST, result);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(result, 0u);
  RARHeaderData header{};
  ASSERT_EQ(RARReadHeader(handle.get(), &header), ERAR_SUCCESS);
  EXPECT_STREQ(header.FileName, "helloworld.txt");
  EXPECT_EQ(header.UnpSize, 29u);
  EXPECT_EQ(header.Flags & RHDF_DIRECTORY, 0u);
  EXPECT_TRUE(S_ISREG(header.FileAttr));
  // The entry has to be processed, even if just skipped, before the next header is read. This
  // archive holds one entry, so the next read gives the end code.
  EXPECT_EQ(RARProcessFile(handle.get(), RAR_SKIP, nullptr, nullptr), ERAR_SUCCESS);
  EXPECT_EQ(RARReadHeader(handle.get(), &header), ERAR_END_ARCHIVE);
}

// The first entry processed into the directory: nothing is written when listing, testing, or
// without the password of its data.
TEST_F(UnrarApiTest, ProcessingThatWritesNothingLeavesTheDirectoryEmpty) {
  const struct {
    const char* what;
    const char* archive;
    unsigned int mode;
    int operation;
    int processed;
    bool encrypted;
  } cases[] = {
      {"list mode never writes", "rar5_stored.rar", RAR_OM_LIST, RAR_EXTRACT, ERAR_SUCCESS, false},
      {"testing reads the data without writing", "rar5_compressed.rar", RAR_OM_EXTRACT, RAR_TEST, ERAR_SUCCESS, false},
      {"encrypted data is refused", "rar_encryption_data.rar", RAR_OM_EXTRACT, RAR_EXTRACT, ERAR_MISSING_PASSWORD,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int result = 1;
    Handle handle = openArchive(kFixtures + "/" + c.archive, c.mode, result);
    ASSERT_NE(handle, nullptr);
    RARHeaderData header{};
    ASSERT_EQ(RARReadHeader(handle.get(), &header), ERAR_SUCCESS);
    EXPECT_EQ((header.Flags & RHDF_ENCRYPTED) != 0, c.encrypted);
    // A directory is passed in all three cases, so an empty directory afterwards comes from the
    // mode, the operation or the refusal, and not from a missing target.
    EXPECT_EQ(RARProcessFile(handle.get(), c.operation, tmp.path().c_str(), nullptr), c.processed);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
}

TEST_F(UnrarApiTest, ExtractToAGivenNameWritesThere) {
  unsigned int result = 1;
  Handle handle = openArchive(kFixtures + "/rar5_stored.rar", RAR_OM_EXTRACT, result);
  ASSERT_NE(handle, nullptr);
  RARHeaderData header{};
  ASSERT_EQ(RARReadHeader(handle.get(), &header), ERAR_SUCCESS);
  // The last argument is the full output path and replaces the name stored in the archive. The
  // directory argument can then be null.
  EXPECT_EQ(RARProcessFile(handle.get(), RAR_EXTRACT, nullptr, tmp.sub("renamed.txt").c_str()), ERAR_SUCCESS);
  EXPECT_EQ(testsupport::readFile(tmp.sub("renamed.txt")).size(), 29u);
}

// Opening succeeds, and the missing password shows when the first header is read. The second read
// must repeat the error and not report the end of the archive.
TEST_F(UnrarApiTest, EncryptedHeadersCannotBeRead) {
  unsigned int result = 1;
  Handle handle = openArchive(kFixtures + "/rar_encryption_header.rar", RAR_OM_EXTRACT, result);
  ASSERT_NE(handle, nullptr);
  RARHeaderData header{};
  EXPECT_EQ(RARReadHeader(handle.get(), &header), ERAR_MISSING_PASSWORD);
  EXPECT_EQ(RARReadHeader(handle.get(), &header), ERAR_MISSING_PASSWORD);
}

TEST_F(UnrarApiTest, TheCallersLocaleIsRestored) {
  // A locale object made here has its own address, so comparing handles proves that exactly this
  // one is active again.
  locale_t mine = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  ASSERT_NE(mine, static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(mine);
  {
    unsigned int result = 1;
    Handle handle = openArchive(kFixtures + "/rar_unicode.rar", RAR_OM_EXTRACT, result);
    ASSERT_NE(handle, nullptr);
    RARHeaderData header{};
    while (RARReadHeader(handle.get(), &header) == ERAR_SUCCESS) {
      // A null argument asks for the current locale without changing it. It is checked after each
      // header, and once more below after the block has closed the archive.
      EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), mine);
      RARProcessFile(handle.get(), RAR_SKIP, nullptr, nullptr);
    }
  }
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), mine);
  // The thread must leave the locale before it is freed, as freeing one still in use is undefined.
  uselocale(previous);
  freelocale(mine);
}

}  // namespace

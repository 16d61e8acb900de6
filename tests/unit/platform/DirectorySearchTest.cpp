/*
 * Checks a directory search that follows the Windows conventions on a POSIX file system: first()
 * takes a path or pattern and delivers the first entry, next() the following ones, and the reason
 * for a failure or the end is read from getLastError(). The fixture creates six entries, so a full
 * listing has eight with . and .., a number several tests rely on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "platform/DirectorySearch.h"
#include "platform/LastError.h"
#include "support/TempDir.h"

namespace {

using platform::DirectorySearch;
using platform::FindData;
using testsupport::TempDir;
using testsupport::writeFile;

// first() already fills data, hence the do loop; testing next() at the top would lose the first
// entry. A search that finds nothing gives an empty map.
std::map<std::string, FindData> listAll(const std::string& pattern) {
  std::map<std::string, FindData> entries;
  DirectorySearch search;
  FindData data;
  if (!search.first(pattern, data)) return entries;
  do {
    entries[data.name] = data;
  } while (search.next(data));
  return entries;
}

class DirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.sub("plain.txt"), "12345");
    writeFile(dir.sub("readonly.txt"), "x");
    ::chmod(dir.sub("readonly.txt").c_str(), 0444);
    writeFile(dir.sub(".hidden"), "");
    ::mkdir(dir.sub("sub").c_str(), 0755);
    ::mkdir(dir.sub(".hiddendir").c_str(), 0755);
    ::mkdir(dir.sub("lockeddir").c_str(), 0555);
  }
  TempDir dir;
};

// The values are sums of the Windows bits 0x01 read-only, 0x02 hidden, 0x10 directory and 0x20
// archive: .hidden has 0x20 + 0x02. A leading dot hides a name except for . and .., and a
// write-protected directory does not count as read-only.
TEST_F(DirectorySearchTest, ListingCarriesWindowsAttributeSets) {
  const auto entries = listAll(dir.sub("*"));
  const std::map<std::string, uint32_t> expected = {
      {".", 0x10},       {"..", 0x10},  {"plain.txt", 0x20},  {"readonly.txt", 0x21},
      {".hidden", 0x22}, {"sub", 0x10}, {".hiddendir", 0x12}, {"lockeddir", 0x10},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (const auto& [name, attributes] : expected) {
    ASSERT_TRUE(entries.count(name)) << name;
    EXPECT_EQ(entries.at(name).attributes, attributes) << name;
  }
  EXPECT_EQ(entries.at("plain.txt").size, 5u);
}

TEST_F(DirectorySearchTest, BackslashStarPatternListsTheDirectoryToo) {
  EXPECT_EQ(listAll(dir.path() + "\\*").size(), 8u);
}

TEST_F(DirectorySearchTest, PatternWithoutWildcardFindsThePathItself) {
  DirectorySearch search;
  FindData data;
  ASSERT_TRUE(search.first(dir.sub("readonly.txt"), data));
  EXPECT_EQ(data.name, "readonly.txt");
  EXPECT_EQ(data.attributes, 0x21u);
  EXPECT_FALSE(search.next(data));
  EXPECT_EQ(platform::getLastError(), platform::kErrorNoMoreFiles);

  // The same object can start a new search once the first has ended.
  ASSERT_TRUE(search.first(dir.sub("sub"), data));
  EXPECT_EQ(data.name, "sub");
  EXPECT_EQ(data.attributes, 0x10u);
}

TEST_F(DirectorySearchTest, WildcardFiltersNamesWithoutRegardToCase) {
  writeFile(dir.sub("UPPER.TXT"), "");
  const auto entries = listAll(dir.sub("*.txt"));
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries.count("UPPER.TXT"));
  EXPECT_TRUE(entries.count("plain.txt"));
  EXPECT_TRUE(entries.count("readonly.txt"));
}

// A missing last name or a pattern without a match gives file not found; a missing directory
// before the last part gives path not found.
TEST_F(DirectorySearchTest, MissingTargetsFailWithWindowsNumbers) {
  DirectorySearch search;
  FindData data;
  EXPECT_FALSE(search.first(dir.sub("absent"), data));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(search.first(dir.sub("absent/*"), data));
  EXPECT_EQ(platform::getLastError(), platform::kErrorPathNotFound);
  EXPECT_FALSE(search.first(dir.sub("*.none"), data));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(search.first("", data));
}

TEST_F(DirectorySearchTest, SearchEndsWithNoMoreFiles) {
  DirectorySearch search;
  FindData data;
  ASSERT_TRUE(search.first(dir.sub("*"), data));
  int count = 1;
  while (search.next(data)) ++count;
  EXPECT_EQ(count, 8);
  EXPECT_EQ(platform::getLastError(), platform::kErrorNoMoreFiles);
}

// The link leads to a directory but lacks the 0x10 bit, so a walk that descends into directories
// by that bit stays out of it.
TEST_F(DirectorySearchTest, SymbolicLinkIsReportedAsItselfNotItsTarget) {
  ASSERT_EQ(::symlink(dir.sub("sub").c_str(), dir.sub("link").c_str()), 0);
  uint32_t attributes = 0;
  ASSERT_TRUE(platform::getFileAttributes(dir.sub("link"), attributes));
  EXPECT_EQ(attributes, 0x20u);
}

TEST_F(DirectorySearchTest, GetFileAttributesAnswersLikeTheSearch) {
  uint32_t attributes = 0;
  ASSERT_TRUE(platform::getFileAttributes(dir.sub(".hidden"), attributes));
  EXPECT_EQ(attributes, 0x22u);
  ASSERT_TRUE(platform::getFileAttributes(dir.sub("readonly.txt"), attributes));
  EXPECT_EQ(attributes, 0x21u);
  EXPECT_FALSE(platform::getFileAttributes(dir.sub("absent"), attributes));
  EXPECT_EQ(platform::getLastError(), platform::kErrorFileNotFound);
}

}  // namespace

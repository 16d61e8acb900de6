// The file name of a version in its package's name: the names of ordinary versions as they always
// were, and no two names meeting.
#include "base/VersionFileName.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(VersionFileName, OrdinaryNamesKeepTheirFileNamesAndTheOthersAreEscaped) {
  const struct {
    const char* name;
    const char* fileName;
  } cases[] = {
      {"4.0.1", "4_0_1"}, {"2.1-beta", "2_1-beta"}, {"V10", "V10"},   {"..", "__"},
      {"1_1", "1%5F1"},   {"1%5F1", "1%255F1"},     {"_", "%5F"},     {"%", "%25"},
      {"a b", "a b"},     {"é.1", "é_1"},           {"1._", "1_%5F"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(versionFileName(c.name), c.fileName);
    std::string name = "unchanged";
    ASSERT_TRUE(versionOfFileName(c.fileName, name));
    EXPECT_EQ(name, c.name);
  }
}

// Every name of up to four characters among those that escapes and dots involve: no two give one
// file name, and each file name gives its name back.
TEST(VersionFileName, NoTwoNamesShareAFileName) {
  const std::string alphabet = "._%5Fa";
  std::map<std::string, std::string> names;  // file name -> name
  std::string name;
  const auto visit = [&](const auto& self, size_t length) -> void {
    const std::string fileName = versionFileName(name);
    const auto [met, added] = names.emplace(fileName, name);
    EXPECT_TRUE(added) << "'" << name << "' and '" << met->second << "' give " << fileName;
    std::string back;
    EXPECT_TRUE(versionOfFileName(fileName, back) && back == name) << name;
    if (length == 4) return;
    for (const char c : alphabet) {
      name.push_back(c);
      self(self, length + 1);
      name.pop_back();
    }
  };
  visit(visit, 0);
  EXPECT_EQ(names.size(), 1u + 6 + 36 + 216 + 1296);
}

// Only the spelling versionFileName gives names a version: a file of another name in the store is
// no stored version.
TEST(VersionFileName, TextsThatNoNameGivesNameNoVersion) {
  for (const char* text : {"1%2E1", "1%5f1", "1%", "1%5", "%zz1", "a_%41", "100%"}) {
    std::string name = "unchanged";
    EXPECT_FALSE(versionOfFileName(text, name)) << text;
    EXPECT_EQ(name, "unchanged") << text;
  }
}

}  // namespace

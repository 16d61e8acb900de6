// '*' and '?' are legal in names here. A search over a pattern ("dir/*", "dir/a*") matches names;
// the attribute query takes the path literally, so it tells whether that very name exists.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/DirectorySearch.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

struct NameCase {
  const char* asked;
  bool exists;                  // getFileAttributes finds that name
  std::set<std::string> found;  // what a search on the same text finds, "." and ".." left out
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.asked; }

class WildcardNames : public ::testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"ab", "a*", "a?c", "abc"}) writeFile(dir.sub(name), name);
  }

  std::set<std::string> searched(const std::string& pattern) {
    std::set<std::string> names;
    platform::DirectorySearch search;
    platform::FindData entry;
    if (!search.first(pattern, entry)) return names;
    do {
      if (entry.name != "." && entry.name != "..") names.insert(entry.name);
    } while (search.next(entry));
    return names;
  }

  TempDir dir;
};

TEST_P(WildcardNames, TheAttributeQueryIsLiteralTheSearchMatches) {
  const NameCase& c = GetParam();
  uint32_t attributes = 0;
  EXPECT_EQ(platform::getFileAttributes(dir.sub(c.asked), attributes), c.exists);
  EXPECT_EQ(searched(dir.sub(c.asked)), c.found);
}

INSTANTIATE_TEST_SUITE_P(Names, WildcardNames,
                         ::testing::Values(NameCase{"*", false, {"ab", "a*", "a?c", "abc"}},
                                           NameCase{"a*", true, {"ab", "a*", "a?c", "abc"}},
                                           NameCase{"a?", false, {"ab", "a*"}}, NameCase{"a?c", true, {"a?c", "abc"}},
                                           NameCase{"ab", true, {"ab"}}, NameCase{"b*", false, {}}));

}  // namespace

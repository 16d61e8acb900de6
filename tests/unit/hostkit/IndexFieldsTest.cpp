// A path as one field of the release index and of the staged tree's record: every byte that a
// field cannot hold, and '%' itself, travels as '%' and two uppercase hexadecimal digits.
#include "hostkit/IndexFields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ondravel::hostkit::decodePathField;
using ondravel::hostkit::encodePathField;

TEST(IndexFieldsTest, APathTravelsAsOneFieldAndBack) {
  struct Case {
    std::string path;
    std::string field;
  };
  const Case cases[] = {
      {"a/b.txt", "a/b.txt"},
      {"old name.txt", "old%20name.txt"},
      {"100%", "100%25"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
      {std::string("tab\tand\nline\x7F", 13), "tab%09and%0Aline%7F"},
      {"!~", "!~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodePathField(c.path), c.field) << c.path;
    std::string decoded;
    ASSERT_TRUE(decodePathField(c.field, decoded)) << c.field;
    EXPECT_EQ(decoded, c.path) << c.field;
  }
}

TEST(IndexFieldsTest, ABrokenCodeIsRefused) {
  for (const char* field : {"%", "a%2", "%2g", "%2f", "%%41", "%G0"}) {
    std::string decoded;
    EXPECT_FALSE(decodePathField(field, decoded)) << field;
  }
}

TEST(IndexFieldsTest, TellsAPathInsideATree) {
  struct Case {
    const char* path;
    bool removable;
  };
  const Case cases[] = {
      {"a", true},     {"a/b c/d", true}, {"..a", true},     {"a..", true},   {"", false},    {"..", false},
      {"../x", false}, {"a/..", false},   {"a/../b", false}, {"/a", false},   {"\\a", false}, {"a\\..\\b", false},
      {".", false},    {"a/./b", false},  {"a/", false},     {"a//b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ondravel::hostkit::isTreePath(c.path), c.removable) << c.path;
  EXPECT_FALSE(ondravel::hostkit::isTreePath(std::string("a\0b", 3)));
}

}  // namespace

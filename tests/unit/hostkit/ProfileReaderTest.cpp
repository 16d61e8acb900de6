/*
 * Checks the reading of ini files by the rules of the Windows profile functions, and the rewriting
 * of one value in such a text. The reading tests share one file, written anew for each test, whose
 * lines each set up a rule or an edge case. The rewriting tests take a text before and after, then
 * pass the result through the same reader, so that writer and reader are held to one idea of the
 * format.
 */
#include <gtest/gtest.h>

#include "hostkit/ProfileReader.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

class ProfileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = dir.sub("Ondravel.ini");
    // The text starts with a UTF-8 byte order mark, has a key before the first section, and opens
    // the Config section twice in different case. Changing a line here changes what several tests
    // below expect.
    testsupport::writeFile(ini,
                           "\xEF\xBB\xBF; comment line\r\n"
                           "orphan=before any section\r\n"
                           "[Config]\r\n"
                           "EXTRACT = C:\\Work\\Zone1  \r\n"
                           "Quoted=\"  spaced value \"\r\n"
                           "Single='single'\r\n"
                           "HalfQuote=\"open\r\n"
                           "Empty=\r\n"
                           "NoEquals\r\n"
                           "Long=abcdefghij\r\n"
                           "  [ Test ]  \r\n"
                           "HTTP_BUFFER_SIZE=8192\r\n"
                           "Negative=-42xyz\r\n"
                           "Text=abc\r\n"
                           "QuotedNumber=\"17\"\r\n"
                           "Huge=4294967297\r\n"
                           "[config]\r\n"
                           "EXTRACT=second section\r\n"
                           "Later=from the second section\r\n");
  }
  // The default capacity is far above the length of the planted values, so only the tests that
  // pass their own capacity see a cut. "DEFAULT" is no value in the file, which makes the fallback
  // recognizable.
  std::string read(const std::string& section, const std::string& key, size_t capacity = 256,
                   const std::string& fallback = "DEFAULT") {
    return ondravel::hostkit::getPrivateProfileString(section, key, fallback, capacity, ini);
  }
  TempDir dir;
  std::string ini;
};

// When a section name occurs twice, the first EXTRACT wins, yet Later is still found in the second
// section: the search goes on through sections of the same name until the key turns up.
TEST_F(ProfileReaderTest, StringsFollowTheWindowsReaderRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Config", "EXTRACT", "C:\\Work\\Zone1"},  // blanks around the value trimmed
      {"CONFIG", "extract", "C:\\Work\\Zone1"},  // section and key without regard to case
      {"Config", "Quoted", "  spaced value "},   // one pair of quotes removed, inside kept
      {"Config", "Single", "single"},
      {"Config", "HalfQuote", "\"open"},  // no matching quote: kept
      {"Config", "Empty", ""},            // present but empty: not the default
      {"Config", "NoEquals", ""},
      {"Config", "Absent", "DEFAULT"},
      {"Missing", "EXTRACT", "DEFAULT"},
      {"Test", "HTTP_BUFFER_SIZE", "8192"},       // blanks around the section name
      {"Config", "HTTP_BUFFER_SIZE", "DEFAULT"},  // keys belong to their section only
      {"Config", "Later", "from the second section"},
      {"", "orphan", "DEFAULT"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

// The capacity counts the terminating null of the Windows buffer: 5 leaves 4 characters, "abcd",
// and the 10 characters of Long need 11. Capacities 1 and 0 both give an empty string, and the
// default is cut in the same way.
TEST_F(ProfileReaderTest, ValueIsCutToCapacityLessOne) {
  EXPECT_EQ(read("Config", "Long", 5), "abcd");
  EXPECT_EQ(read("Config", "Long", 11), "abcdefghij");
  EXPECT_EQ(read("Config", "Long", 1), "");
  EXPECT_EQ(read("Config", "Long", 0), "");
  EXPECT_EQ(read("Config", "Absent", 4, "default"), "def");
}

TEST_F(ProfileReaderTest, DefaultLosesTrailingSpaces) {
  EXPECT_EQ(read("Config", "Absent", 256, "INTERNET  "), "INTERNET");
}

TEST_F(ProfileReaderTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(ondravel::hostkit::getPrivateProfileString("Config", "EXTRACT", "none", 256, dir.sub("absent.ini")),
            "none");
  EXPECT_EQ(ondravel::hostkit::getPrivateProfileInt("Test", "HTTP_BUFFER_SIZE", 77, dir.sub("absent.ini")), 77);
}

// Huge is 2^32 + 1 and wraps to 1 in 32 bits. Text without a leading number gives 0 because the
// key has a value, whereas an empty value gives the default, unlike in the string reader.
TEST_F(ProfileReaderTest, IntegersAreTheLeadingDecimalNumber) {
  struct Case {
    const char* section;
    const char* key;
    int expected;
  } cases[] = {
      {"Test", "HTTP_BUFFER_SIZE", 8192},
      {"Test", "Negative", -42},
      {"Test", "Text", 0},
      {"Test", "QuotedNumber", 17},
      {"Test", "Huge", 1},
      {"Test", "Absent", 99},
      {"Config", "Empty", 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ondravel::hostkit::getPrivateProfileInt(c.section, c.key, 99, ini), c.expected) << c.key;
  }
}

}  // namespace

namespace {

// The name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct ValueRewrite {
  const char* name;
  const char* before;
  const char* after;
};

class ProfileValueRewriteTest : public ::testing::TestWithParam<ValueRewrite> {};

// The key gets the new value and every other byte stays; the reader then reads the new value.
TEST_P(ProfileValueRewriteTest, SetsTheKeyAndKeepsEveryOtherByte) {
  const ValueRewrite& rewrite = GetParam();
  // Section, key and new value are the same for each case; only the spelling in the text before
  // varies.
  const std::string after =
      ondravel::hostkit::withProfileValue(rewrite.before, "Communication", "NUMERO_VERSION", "2.0");
  EXPECT_EQ(after, rewrite.after);
  TempDir dir;
  testsupport::writeFile(dir.sub("Ondravel.ini"), after);
  EXPECT_EQ(
      ondravel::hostkit::getPrivateProfileString("Communication", "NUMERO_VERSION", "", 256, dir.sub("Ondravel.ini")),
      "2.0");
}

// A key that exists keeps its spelling, the blanks around its equals sign and its line end, while
// the old quotes and trailing blank go: numero_version = "1.0" becomes numero_version = 2.0. An
// absent key goes right below its section line, ended by LF even in a CRLF text. An absent section
// is appended, after the line end that the last line lacked.
INSTANTIATE_TEST_SUITE_P(
    Rewrites, ProfileValueRewriteTest,
    ::testing::Values(
        ValueRewrite{"SpacedWithCrLf", "; c\r\n[communication]\r\nnumero_version = \"1.0\" \r\nLANGUE=fr\r\n",
                     "; c\r\n[communication]\r\nnumero_version = 2.0\r\nLANGUE=fr\r\n"},
        ValueRewrite{"SecondSectionOfTheName",
                     "[Communication]\nLANGUE=fr\n[Config]\nX=1\n[Communication]\nNUMERO_VERSION=1.0",
                     "[Communication]\nLANGUE=fr\n[Config]\nX=1\n[Communication]\nNUMERO_VERSION=2.0"},
        ValueRewrite{"KeyWithoutEquals", "\xEF\xBB\xBF[Communication]\nNUMERO_VERSION\n",
                     "\xEF\xBB\xBF[Communication]\nNUMERO_VERSION=2.0\n"},
        ValueRewrite{"KeyAbsent", "[Communication]\r\nLANGUE=fr\r\n",
                     "[Communication]\r\nNUMERO_VERSION=2.0\nLANGUE=fr\r\n"},
        ValueRewrite{"SectionAbsent", "[Config]\nX=1", "[Config]\nX=1\n[Communication]\nNUMERO_VERSION=2.0\n"}),
    [](const ::testing::TestParamInfo<ValueRewrite>& info) { return std::string(info.param.name); });

}  // namespace

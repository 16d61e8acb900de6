/*
 * Queries the version resource by path and checks the language derived from the locale. The
 * Translation value comes first: its four raw bytes form the key in the path under which the
 * version string is then found. The language cases change LC_ALL for the whole process, one at a
 * time, and put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/VersionResource.h"

namespace {

// The string path as the version export builds it from the Translation value.
std::string fileVersionPath(const std::string& translation) {
  // Without the unsigned cast, a byte such as E4 could be negative and print as FFFFFFE4.
  const auto byte = [&translation](size_t i) { return static_cast<unsigned char>(translation[i]); };
  char path[64];
  // Two little-endian 16-bit words, so each pair is swapped: 0C 04 E4 04 becomes 040C04E4. The
  // value must hold at least four bytes. The path takes 36 characters of the 64.
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%02X%02X%02X%02X\\%s", byte(1), byte(0), byte(3), byte(2),
                "FileVersion");
  return path;
}

TEST(VersionResourceTest, TranslationIsFrenchWesternLittleEndian) {
  std::string translation;
  ASSERT_TRUE(platform::queryVersionValue("\\VarFileInfo\\Translation", translation));
  EXPECT_EQ(translation, std::string("\x0C\x04\xE4\x04", 4));
}

TEST(VersionResourceTest, FileVersionFollowsTheProjectVersionInWindowsStyle) {
  std::string translation;
  ASSERT_TRUE(platform::queryVersionValue("\\VarFileInfo\\Translation", translation));
  EXPECT_EQ(fileVersionPath(translation), "\\StringFileInfo\\040C04E4\\FileVersion");
  std::string version;
  ASSERT_TRUE(platform::queryVersionValue(fileVersionPath(translation), version));
  const std::string expected = std::to_string(ONDRAVEL_VERSION_MAJOR) + ", " + std::to_string(ONDRAVEL_VERSION_MINOR) +
                               ", " + std::to_string(ONDRAVEL_VERSION_PATCH) + ", " +
                               std::to_string(ONDRAVEL_VERSION_TWEAK);
  EXPECT_EQ(version, expected);
  EXPECT_EQ(std::count(version.begin(), version.end(), ','), 3);
}

TEST(VersionResourceTest, QueriesIgnoreCaseAndUnknownOnesFail) {
  std::string value = "untouched";
  EXPECT_TRUE(platform::queryVersionValue("\\stringfileinfo\\040c04e4\\fileversion", value));
  // Set again because the successful query wrote to it; the failing ones must leave it alone.
  value = "untouched";
  EXPECT_FALSE(platform::queryVersionValue("\\StringFileInfo\\040904B0\\FileVersion", value));
  EXPECT_FALSE(platform::queryVersionValue("\\StringFileInfo\\040C04E4\\ProductName", value));
  EXPECT_FALSE(platform::queryVersionValue("", value));
  EXPECT_EQ(value, "untouched");
}

class LocaleScope {
 public:
  explicit LocaleScope(const char* value) {
    const char* previous = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer getenv gave.
    if (previous) m_previous = previous;
    m_had = previous != nullptr;
    ::setenv("LC_ALL", value, 1);
  }
  ~LocaleScope() {
    if (m_had) {
      ::setenv("LC_ALL", m_previous.c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

 private:
  std::string m_previous;
  // Tells an unset variable from an empty one, so that the destructor unsets only what was not
  // there.
  bool m_had = false;
};

TEST(VersionResourceTest, UserDefaultLanguageFollowsTheLocale) {
  struct Case {
    const char* locale;
    uint16_t expected;
  } cases[] = {{"fr_FR.UTF-8", 0x040C}, {"fr", 0x040C}, {"de_DE.UTF-8", 0x0407},
               {"en_GB.UTF-8", 0x0409}, {"C", 0x0409},  {"frisian", 0x0409}};
  // The language part must match whole: "frisian" begins with "fr" yet gets 0x0409, as "C" does.
  for (const Case& c : cases) {
    LocaleScope scope(c.locale);
    EXPECT_EQ(platform::getUserDefaultLanguage(), c.expected) << c.locale;
  }
}

}  // namespace

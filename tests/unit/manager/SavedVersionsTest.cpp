// The versions of the package store: a package of the mode names the version of its file name,
// and nothing else in the store names one.
#include "manager/SavedVersions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using ondravel::manager::savedVersions;
using testsupport::TempDir;
using testsupport::writeFile;

struct StoreCase {
  const char* name;
  std::vector<std::string> files;
  const char* mode;
  std::vector<std::string> versions;
};

TEST(SavedVersions, APackageOfTheModeNamesTheVersionOfItsFileName) {
  const StoreCase cases[] = {
      {.name = "one package", .files = {"inter5_1_0.zip"}, .mode = "zip", .versions = {"5.1.0"}},
      {.name = "escaped names", .files = {"inter1%5F1.7z", "inter2%250.7z"}, .mode = "7z", .versions = {"1_1", "2%0"}},
      {.name = "other modes and names",
       .files = {"inter.zip", "inter5_1_0.rar", "5_1_0.zip", "inter6_0.ZIP", "inter7_0.zip.part", "inter8%.zip"},
       .mode = "zip",
       .versions = {}},
      {.name = "no store", .files = {}, .mode = "zip", .versions = {}},
  };
  for (const StoreCase& c : cases) {
    TempDir dir;
    if (!c.files.empty()) std::filesystem::create_directories(dir.sub("work/MajListe"));
    for (const std::string& file : c.files) writeFile(dir.sub("work/MajListe/" + file), "x");
    std::vector<std::string> versions = savedVersions(dir.sub("work"), c.mode);
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, c.versions) << c.name;
  }
}

}  // namespace

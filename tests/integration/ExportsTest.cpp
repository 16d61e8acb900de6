// The component exports exactly its eleven functions, in the version node of its major version,
// and no other symbol of ours; it carries no hook of the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace {

// Compares the dynamic symbols that nm lists for the built library with a fixed set, so a missing,
// extra or wrongly versioned export fails the one test. If the pipe cannot be opened the set stays
// empty, which also fails, because the expected set holds at least the node name.
std::set<std::string> definedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("nm -D --defined-only " + library).c_str(), "r"), pclose);
  char line[4096];
  while (pipe && fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    const size_t last = text.find_last_of(' ');
    // Without a space, npos + 1 wraps to 0 and the whole line is kept.
    std::string name = text.substr(last + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  return names;
}

TEST(Exports, TheLibraryExportsExactlyTheElevenFunctionsInTheNodeOfItsMajorVersion) {
  const std::string node = "ONDRAVEL_" + std::to_string(ONDRAVEL_VERSION_MAJOR);
  std::set<std::string> expected = {node};
  for (const char* name :
       {"initOndravel", "initOndravelLight", "closeOndravel", "getVersionCount", "getVersionInfo", "downloadUntil",
        "closeDownload", "getStatusOndravel", "getResultOndravel", "getResultOndravelEx", "getVersionDLL"}) {
    // With major version 3, the first entry is "initOndravel@@ONDRAVEL_3".
    expected.insert(std::string(name) + "@@" + node);
  }
  EXPECT_EQ(definedDynamicSymbols(ONDRAVEL_LIBRARY), expected);
}

// The shipped library reads no setting of the tests: the tests reach it from outside (a preloaded
// library, the platform seam) and their names never enter it.
TEST(Exports, TheLibraryHoldsNoTestHook) {
  std::ifstream library(ONDRAVEL_LIBRARY, std::ios::binary);
  ASSERT_TRUE(library) << ONDRAVEL_LIBRARY;
  const std::string bytes{std::istreambuf_iterator<char>(library), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 0u);
  EXPECT_EQ(bytes.find("ONDRAVEL_TEST_"), std::string::npos);
}

}  // namespace

// Consecutive runs stage versions over what earlier versions and runs left in the target: files
// that the 7-Zip engine staged read-only, entries that changed kind between two versions, names
// holding wildcard characters or ending in a dot. Every run stages, not only the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "ComponentFixture.h"

namespace {

using namespace testsupport;

struct StagedFile {
  std::string content;
  mode_t mode;
};

using Tree = std::map<std::string, StagedFile>;

// A 7z package made by the 7z program from a tree; the engine applies the stored modes.
void build7z(const TempDir& dir, const std::string& name, const Tree& files, const std::string& package) {
  const std::string root = dir.sub("trees/" + name);
  for (const auto& [path, file] : files) {
    const std::string full = root + "/" + path;
    ASSERT_EQ(run("mkdir -p \"$(dirname '" + full + "')\""), 0);
    writeFile(full, file.content);
    ASSERT_EQ(::chmod(full.c_str(), file.mode), 0);
  }
  ASSERT_EQ(run("cd '" + root + "' && 7z a -bd -y '" + package + "' . > /dev/null"), 0);
}

std::map<std::string, std::string> contents(const Tree& files) {
  std::map<std::string, std::string> tree;
  for (const auto& [path, file] : files) tree[path] = file.content;
  return tree;
}

bool isReadOnly(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

class RestagingRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    ASSERT_EQ(run("mkdir -p '" + dir.sub("depot") + "'"), 0);
    build7z(dir, "2.0", first, dir.sub("depot/inter2_0.7z"));
    build7z(dir, "2.1", second, dir.sub("depot/inter2_1.7z"));
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n~2.1\n");
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
    settings["Config/EXTRACT_MODE"] = "7z";
  }

  Codes runTo(const char* target) {
    closeOndravel();
    initialise();
    EXPECT_EQ(versionCount(), 2u);
    downloadUntil(target);
    EXPECT_TRUE(waitForRun());
    return codes();
  }

  const Tree first = {{"locked.txt", {"2.0 locked", 0444}},    {"kind", {"2.0 file", 0644}},
                      {"swap/inner.txt", {"2.0 inner", 0444}}, {"dA/g.txt", {"2.0 g", 0644}},
                      {"a!b.txt", {"2.0 a!b", 0644}},          {"v1./sub/f.txt", {"2.0 dotted", 0644}}};
  const Tree second = {{"locked.txt", {"2.1 locked", 0444}}, {"kind/inner.txt", {"2.1 now a directory", 0644}},
                       {"swap", {"2.1 now a file", 0644}},   {"d?/f.txt", {"2.1 d?", 0644}},
                       {"a!b.txt", {"2.1 a!b", 0644}},  // unpacked before the next one
                       {"a*b.txt", {"2.1 a*b", 0644}},       {"v1./sub/f.txt", {"2.1 dotted", 0444}}};
};

TEST_F(RestagingRun, EveryRunStagesOverWhatTheEarlierOnesLeft) {
  EXPECT_EQ(runTo("2.0"), (Codes{1, 1, 0}));
  EXPECT_EQ(treeOf(dir.sub("target")), contents(first));
  ASSERT_TRUE(isReadOnly(dir.sub("target/locked.txt"))) << "the engine stages the stored read-only mode";

  // The run empties the target (read-only files included), restages 2.0 from the store, then
  // stages 2.1 over it; and the same again on the next run.
  std::map<std::string, std::string> expected = contents(second);
  expected["dA/g.txt"] = "2.0 g";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(runTo("2.1"), (Codes{1, 1, 0})) << "round " << round;
    EXPECT_EQ(treeOf(dir.sub("target")), expected) << "round " << round;
    EXPECT_TRUE(isReadOnly(dir.sub("target/locked.txt")));
    EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
    EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.1|" + realPath(dir.sub("target")) + "\n");
  }
}

}  // namespace

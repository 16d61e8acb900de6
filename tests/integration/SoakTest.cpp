// Repeated whole runs in one process: initialise, discover, download, close, three times over,
// each run staging fifty versions of twenty parts. What a run opens it closes, and the memory a
// run takes it gives back.
#include <dirent.h>

#include <fstream>

#include "FaultRunFixture.h"

namespace {

using namespace testsupport;

constexpr int kVersionCount = 50;
constexpr size_t kPartCount = 20;
constexpr size_t kPartSize = 100;
constexpr int kRuns = 3;
constexpr long kMemoryGrowthLimit = 1 << 20;

// The file descriptors of this process.
size_t openFileCount() {
  size_t count = 0;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(fds)) count += entry->d_name[0] != '.';
    ::closedir(fds);
  }
  return count;
}

// The resident memory of this process, in bytes; -1 when it cannot be read.
long residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6)) * 1024;
  }
  return -1;
}

// Every version replaces a shared file and adds one of its own; its package, larger than
// kPartCount * kPartSize, is cut into kPartCount parts.
std::vector<PublishedVersion> fiftyVersions() {
  std::vector<size_t> cuts;
  for (size_t i = 1; i < kPartCount; ++i) cuts.push_back(i * kPartSize);
  std::vector<PublishedVersion> published;
  for (int v = 1; v <= kVersionCount; ++v) {
    const std::string name = "3." + std::to_string(v);
    published.push_back(
        {name,
         "",
         false,
         {{"common.txt", "version " + name}, {"v/" + std::to_string(v) + ".bin", noise(kPartCount * kPartSize, v)}},
         cuts});
  }
  return published;
}

class Soak : public FaultRunFixture {};

TEST_F(Soak, ThreeRunsInOneProcessStageEverythingWithSteadyFilesAndMemory) {
#ifdef ONDRAVEL_SANITIZED
  GTEST_SKIP() << "memory and file counts of a sanitizer build say nothing about the component";
#endif
  startServer(fiftyVersions());
  // Straight to nginx: the gateway's own request record would grow with every run.
  settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");

  std::vector<size_t> files;
  std::vector<long> memory;
  for (int i = 0; i < kRuns; ++i) {
    // A fresh working directory and target each time, so that every run downloads everything.
    ASSERT_EQ(run("rm -rf '" + dir.sub("work") + "' '" + dir.sub("target") + "'"), 0);
    initialise();
    ASSERT_EQ(versionCount(), static_cast<uint32_t>(kVersionCount));
    runTo(versions.back().name, std::chrono::seconds(250));
    EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail})) << "run " << i + 1;
    expectStaged(versions.size());
    EXPECT_EQ(stateValue("FERMETURE"), "FIN_OK");
    closeOndravel();
    files.push_back(openFileCount());
    memory.push_back(residentBytes());
    RecordProperty("open_files_after_run_" + std::to_string(i + 1), static_cast<int>(files.back()));
    RecordProperty("resident_kib_after_run_" + std::to_string(i + 1), static_cast<int>(memory.back() / 1024));
  }
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[2], files[1]);
  ASSERT_GT(memory[1], 0);
  EXPECT_LT(memory[2] - memory[1], kMemoryGrowthLimit)
      << "resident after each run: " << memory[0] << ", " << memory[1] << ", " << memory[2];
}

}  // namespace

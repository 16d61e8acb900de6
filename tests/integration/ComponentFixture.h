#pragma once
// Drives the component through its exports from inside the test process: a private working
// directory that is also the current directory (the component reads Ondravel.ini from there),
// an ini file written from a table of settings, and helpers that read back what a host reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "Ondravel.h"
#include "TestSettings.h"
#include "hostkit/CPassword.h"
#include "hostkit/Codes.h"
#include "hostkit/WorkingZones.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace testsupport {

struct Codes {
  int32_t result = 0, primary = 0, secondary = 0;
  bool operator==(const Codes& other) const {
    return result == other.result && primary == other.primary && secondary == other.secondary;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Codes& codes) {
  return out << "(" << codes.result << ", " << codes.primary << ", " << codes.secondary << ")";
}

struct VersionInfo {
  std::string name, info;
  uint32_t kind = 99, blocking = 99, saved = 99;
};

inline std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// Every regular file below a directory, relative path -> content.
inline std::map<std::string, std::string> treeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file())
      tree[std::filesystem::relative(it->path(), root).string()] = readFile(it->path().string());
  }
  return tree;
}

// What the runs staged in a target: its tree without the component's mark, which the
// initialisation wrote and every staging and clean-up leaves in place, nor the record of what the
// staged tree amounts to (stagedRecordOf).
inline std::map<std::string, std::string> stagedTreeOf(const std::string& target) {
  std::map<std::string, std::string> tree = treeOf(target);
  EXPECT_EQ(tree.erase(kTargetMark), 1u) << "no mark in " << target;
  tree.erase(kStagedRecord);
  return tree;
}

// The record the staging keeps beside the mark ("" when there is none).
inline std::string stagedRecordOf(const std::string& target) { return readFile(target + "/" + kStagedRecord); }

class ComponentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    m_previous = getcwd(buffer, sizeof buffer);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    settings = testSettings(dir.path());
  }

  void TearDown() override {
    closeOndravel();
    ASSERT_EQ(chdir(m_previous.c_str()), 0);
  }

  void writeIni() { writeFile(dir.sub("Ondravel.ini"), iniText(settings)); }

  void initialise() {
    writeIni();
    initOndravelLight();
  }

  static std::string scrambled(const std::string& clear) { return CPassword("7").encodePassword(clear); }

  static Codes codes() {
    Codes c;
    getResultOndravelEx(&c.result, &c.primary, &c.secondary);
    return c;
  }

  static uint32_t versionCount() {
    uint32_t count = 12345;
    getVersionCount(&count);
    return count;
  }

  static VersionInfo versionInfo(int32_t index) {
    VersionInfo v;
    char name[256] = "", info[1024] = "";
    getVersionInfo(index, name, sizeof name, info, sizeof info, &v.kind, &v.blocking, &v.saved);
    v.name = name;
    v.info = info;
    return v;
  }

  // A bounded wait for a lasting state (support/WaitUntil.h).
  template <typename Condition>
  static bool waitUntil(Condition holds, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return testsupport::waitUntil(holds, limit);
  }

  // Waits, bounded, until the download thread has ended and the host sees it.
  static bool waitForRun(std::chrono::seconds limit = std::chrono::seconds(120)) {
    return waitUntil(
        [] {
          uint32_t inTransfer = 1, total = 0, number = 0, steps = 0, done = 0;
          getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
          int32_t r = 0, p = 0, s = 0;
          getResultOndravelEx(&r, &p, &s);  // primary 0 while the thread runs
          return !inTransfer && p != 0;
        },
        limit);
  }

  std::string state() const { return readFile(dir.sub("work/Kestrand.dat")); }

  TempDir dir;
  std::map<std::string, std::string> settings;

 private:
  std::string m_previous;
};

}  // namespace testsupport

// The host killed (SIGKILL) at several points of a run: a new process then resumes or restarts
// cleanly, and the staged tree is byte for byte that of an uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ComponentFixture.h"
#include "UpdateServer.h"

namespace {

using namespace testsupport;

// Each kill point is a state that lasts long enough for the test to see it and kill the host in
// it: a part download slowed down by nginx, the pause of the test build's state-file save.
struct KillPoint {
  const char* name;
  const char* condition;  // what the test waits for in the working directory
  bool pauseWhileSaving;
  const char* rateLimit;  // nginx's rate for the packages, "" for none
  bool resumes;           // the new process goes on with the part it was killed in
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class CrashConsistency : public ComponentFixture, public ::testing::WithParamInterface<KillPoint> {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
    version.name = "2.0";
    version.files = {{"big.bin", std::string(48u << 20, 'b')}, {"lib/a.txt", "a"}, {"run.sh*", "#!/bin/sh\n"}};
    const std::string package = buildZip(dir, version.files);
    version.cuts = {package.size() / 4, package.size() / 2, package.size() * 3 / 4};
    server.rateLimit = GetParam().rateLimit;
    server.publish(nginx, "1.0", {version});
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
    writeIni();
  }

  bool holds(const std::string& condition) const {
    if (condition == std::string("part")) return fileExists(dir.sub("work/inter2.tmp"));
    if (condition == std::string("merge"))
      return readFile(dir.sub("work/Kestrand.dat")).find("REPRISE_IMPOSSIBLE") != std::string::npos;
    if (condition == std::string("unpack")) return fileExists(dir.sub("work/MajDecomp/big.bin"));
    // A save that replaces an existing state file.
    return fileExists(dir.sub("work/Kestrand.dat")) && fileExists(dir.sub("work/Kestrand.dat.tmp"));
  }

  // The environment goes through env: an assignment before "cd" would stay with the cd.
  std::string hostCommand(const std::string& environment = "") const {
    return "cd '" + dir.path() + "' && exec env " + environment + " '" + ONDRAVEL_C_HOST + "' light-run 2.0";
  }

  NginxServer nginx;
  UpdateServer server;
  PublishedVersion version;
};

TEST_P(CrashConsistency, ANewProcessFinishesTheUpdateAfterAKill) {
  const KillPoint& point = GetParam();
  {
    ChildProcess host;
    host.start({"/bin/sh", "-c", hostCommand(point.pauseWhileSaving ? "ONDRAVEL_TEST_SAVE_PAUSE_MS=200" : "")},
               dir.sub("first.out"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds(point.condition) && host.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(host.running()) << "the run ended before the kill point " << point.name << ": "
                                << readFile(dir.sub("first.out"));
    ASSERT_TRUE(holds(point.condition)) << point.name;
    ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
  }
  // The state file is always whole: the last complete save.
  const std::string state = readFile(dir.sub("work/Kestrand.dat"));
  EXPECT_EQ(state.rfind("[TELECHARGEMENT]\n", 0), 0u) << state;
  EXPECT_EQ(state.back(), '\n') << state;

  ASSERT_EQ(run(hostCommand() + " > second.out 2>&1"), 0) << readFile(dir.sub("second.out"));
  EXPECT_NE(readFile(dir.sub("second.out")).find("ex=1,1,0"), std::string::npos) << readFile(dir.sub("second.out"));
  EXPECT_EQ(std::filesystem::file_size(dir.sub("target/big.bin")), 48u << 20);
  EXPECT_EQ(readFile(dir.sub("target/big.bin")), version.files.at("big.bin"));
  EXPECT_EQ(readFile(dir.sub("target/lib/a.txt")), "a");
  EXPECT_EQ(readFile(dir.sub("target/run.sh")), "#!/bin/sh\n");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_0.zip")), server.packages().at("2.0"));
  EXPECT_NE(readFile(dir.sub("work/Kestrand.dat")).find("FERMETURE=FIN_OK\n"), std::string::npos);
  EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
  if (point.resumes) {
    size_t firstPart = 0;
    for (const AccessEntry& entry : nginx.waitForAccessLog(11))
      firstPart += entry.requestLine.find(UpdateServer::partLine("2.0", 1)) != std::string::npos;
    EXPECT_EQ(firstPart, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashConsistency,
                         // The package deflates to about 48 KiB: a part of 12 KiB at 5 KiB/s lasts over a second.
                         ::testing::Values(KillPoint{"during a part's download", "part", false, "5k", true},
                                           KillPoint{"during a merge", "merge", false, "", false},
                                           KillPoint{"during the unpacking", "unpack", false, "", false},
                                           KillPoint{"while the state file is saved", "save", true, "", false}),
                         [](const auto& info) { return std::string(info.param.condition); });

}  // namespace

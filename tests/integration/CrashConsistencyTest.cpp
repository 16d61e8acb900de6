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

struct KillPoint {
  const char* name;
  const char* condition;  // what the test waits for in the working directory
  bool pauseWhileSaving;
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
    server.publish(nginx, "1.0", {version});
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
    writeIni();
  }

  bool holds(const std::string& condition) const {
    if (condition == std::string("part")) return fileExists(dir.sub("work/inter2.tmp"));
    if (condition == std::string("merge")) return readFile(dir.sub("work/Kestrand.dat")).find("REPRISE_IMPOSSIBLE") != std::string::npos;
    if (condition == std::string("unpack")) return fileExists(dir.sub("work/MajDecomp/big.bin"));
    // A save that replaces an existing state file.
    return fileExists(dir.sub("work/Kestrand.dat")) && fileExists(dir.sub("work/Kestrand.dat.tmp"));
  }

  std::string hostCommand() const { return "cd '" + dir.path() + "' && exec '" + ONDRAVEL_C_HOST + "' light-run 2.0"; }

  NginxServer nginx;
  UpdateServer server;
  PublishedVersion version;
};

TEST_P(CrashConsistency, ANewProcessFinishesTheUpdateAfterAKill) {
  const KillPoint& point = GetParam();
  {
    ChildProcess host;
    const std::string environment = point.pauseWhileSaving ? "ONDRAVEL_TEST_SAVE_PAUSE_MS=200 " : "";
    host.start({"/bin/sh", "-c", environment + hostCommand()}, dir.sub("first.out"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds(point.condition) && host.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(host.running()) << "the run ended before the kill point " << point.name << ": " << readFile(dir.sub("first.out"));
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
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashConsistency,
                         ::testing::Values(KillPoint{"during a part's download", "part", false},
                                           KillPoint{"during a merge", "merge", false},
                                           KillPoint{"during the unpacking", "unpack", false},
                                           KillPoint{"while the state file is saved", "save", true}),
                         [](const auto& info) { return std::string(info.param.condition); });

}  // namespace

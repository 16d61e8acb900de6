// Chunk deltas through the host program: a package published with --delta and served by nginx is
// rebuilt from the zchunk file the last version left, its changed chunks fetched by multi-range
// requests; and every way a delta cannot be made falls back to the package's parts, with one log
// line and no error for the host.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostProgram.h"
#include "TestSettings.h"
#include "UpdateServer.h"
#include "support/FaultGateway.h"
#include "support/NginxServer.h"
#include "support/WaitUntil.h"

namespace {

using namespace testsupport;

constexpr size_t kFiles = 256;
constexpr size_t kFileSize = 256 * 1024;  // 64 MiB in all
// 1 % of the files change from 1.1 to 1.2.
constexpr size_t kChanged = kFiles / 100 + 1;

std::string randomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Files of random bytes (the ZIP stores them as they are); changed: how many of the first ones
// differ from the version before.
std::map<std::string, std::string> treeOf(const std::string& version, size_t changed) {
  std::map<std::string, std::string> files = {{"app.txt", "app " + version}};
  for (size_t i = 0; i < kFiles; ++i)
    files["data/f" + std::to_string(i)] = randomBytes(kFileSize, static_cast<uint32_t>(i + (i < changed ? 1000 : 0)));
  return files;
}

const std::vector<DepotVersion>& depot() {
  static const std::vector<DepotVersion> versions = {
      {"1.0", {{"app.txt", "app 1.0"}}, "", false, 0, ""},
      {"1.1", treeOf("1.1", 0), "", false, 0, ""},
      {"1.2", treeOf("1.2", kChanged), "", false, 0, ""},
  };
  return versions;
}

struct Fetched {
  size_t requests = 0;
  int64_t bytes = 0;
};

Fetched fetchedBelow(const std::vector<AccessEntry>& log, const std::string& prefix, size_t from = 0) {
  Fetched fetched;
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].requestLine.rfind("GET /updates/" + prefix, 0) != 0) continue;
    ++fetched.requests;
    fetched.bytes += log[i].bodyBytesSent;
  }
  return fetched;
}

class DeltaRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    runDir = dir.sub("run");
    std::filesystem::create_directories(runDir);
    settings = testSettings(runDir);
    settings["Test/UNPACK_PAUSE_MS"] = "0";
    writeDepot(dir.sub("depot"), depot());
    const std::vector<std::string> arguments = {
        dir.sub("depot"), "--server", serverPrefix(), "--application", "App",
        "--user",         "notes",    "--password",   "secret",        "--delta"};
    ASSERT_EQ(runPublisher(arguments, dir.sub("publish.out")), 0) << readFile(dir.sub("publish.out"));
  }
  // nginx with these directives in its server block.
  void serve(const std::string& serverDirectives = "") {
    const std::string prefix = serverPrefix();
    writeFile(dir.sub("extra.conf"), readFile(prefix + "/nginx/locations.conf") + serverDirectives);
    nginx.includeConfiguration(prefix + "/nginx/http.conf", dir.sub("extra.conf"));
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }
  std::string serverPrefix() const { return std::filesystem::path(nginx.root()).parent_path().string(); }
  HostResult update(const std::string& from, const std::string& to) {
    settings["Communication/NUMERO_VERSION"] = from;
    writeFile(runDir + "/Ondravel.ini", iniText(settings));
    return runHost(runDir, {"update", "--to", to});
  }
  std::string log() const { return readFile(runDir + "/Ondravel.log"); }
  uint64_t packageSize(const std::string& version) const {
    uint64_t size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(nginx.root() + "/updates/pkg/" + version))
      if (entry.path().extension() != ".zck") size += std::filesystem::file_size(entry.path());
    return size;
  }
  // 1.1 staged, and its zchunk file kept as the next delta's source.
  void stageFirst() {
    const HostResult first = update("1.0", "1.1");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_TRUE(std::filesystem::exists(runDir + "/work/.ondravel-delta.zck")) << log();
  }

  TempDir dir;
  std::string runDir;
  std::map<std::string, std::string> settings;
  NginxServer nginx;
};

TEST_F(DeltaRun, OnePercentChangedFetchesAtMostFivePercentInAtMost64Requests) {
  serve();
  stageFirst();
  const size_t before = nginx.accessLog().size();
  const HostResult second = update("1.1", "1.2");
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(readFile(runDir + "/target/data/f0"), depot()[2].files.at("data/f0"));
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "app 1.2");
  const std::vector<AccessEntry> entries = nginx.waitForAccessLog(before + 4);
  const Fetched delta = fetchedBelow(entries, "pkg/1.2/", before);
  EXPECT_LE(delta.requests, 64u);
  EXPECT_LE(static_cast<uint64_t>(delta.bytes) * 100, packageSize("1.2") * 5) << delta.bytes;
  EXPECT_EQ(fetchedBelow(entries, "pkg/1.2/1.2.zip.0", before).requests, 0u);
  for (size_t i = before; i < entries.size(); ++i) {
    if (entries[i].requestLine.find(".zck") == std::string::npos) continue;
    EXPECT_EQ(entries[i].status, 206) << entries[i].requestLine;
  }
  EXPECT_NE(log().find("delta de la version 1.2 : "), std::string::npos) << log();
  EXPECT_NE(second.out.find("The update to 1.2 succeeded."), std::string::npos) << second.out;
  // The host says what the delta saved, with the bytes the component counted.
  const size_t said = second.out.find("Version 1.2 by a chunk delta: ");
  ASSERT_NE(said, std::string::npos) << second.out;
  RecordProperty("saving", second.out.substr(said, second.out.find('\n', said) - said));
  RecordProperty("requests", static_cast<int>(delta.requests));
  // The version's progress goes by the bytes the delta fetched, in hundredths.
  EXPECT_NE(second.out.find("version 1 of 1 (1.2): 100 of 100 steps done\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(" bytes fetched, ", said), std::string::npos) << second.out;
}

// Each way a delta is not made: the package comes by its parts, the update succeeds, and the log
// says why once.
TEST_F(DeltaRun, WithoutRangesTheVersionComesWhole) {
  serve("max_ranges 0;\n");
  const HostResult first = update("1.0", "1.1");
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const HostResult second = update("1.1", "1.2");
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(readFile(runDir + "/target/data/f0"), depot()[2].files.at("data/f0"));
  EXPECT_NE(log().find("delta de la version 1.2 abandonné (le serveur ignore les plages (200))"), std::string::npos)
      << log();
  EXPECT_EQ(second.out.find("by a chunk delta"), std::string::npos) << second.out;
  EXPECT_GT(fetchedBelow(nginx.waitForAccessLog(1), "pkg/1.2/1.2.zip.0").requests, 0u);
}

TEST_F(DeltaRun, AChangedChunkOnTheServerFallsBackToTheParts) {
  serve();
  stageFirst();
  // A byte of a chunk near the file's end changed on the server, its header as published.
  const std::string zck = nginx.root() + "/updates/pkg/1.2/1.2.zip.zck";
  std::string bytes = readFile(zck);
  bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x55);
  writeFile(zck, bytes);
  const HostResult second = update("1.1", "1.2");
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(readFile(runDir + "/target/data/f0"), depot()[2].files.at("data/f0"));
  EXPECT_NE(log().find("delta de la version 1.2 abandonné ("), std::string::npos) << log();
}

// A stop while the zchunk file comes ends the run as a stop before the version's parts; the next
// update rebuilds the version by a delta all the same.
TEST_F(DeltaRun, AStopDuringTheChunksThenAResume) {
  serve();
  FaultGateway gateway(nginx.port());
  // The first answers of the zchunk file (its header, then its chunks) stall after their first bytes.
  gateway.addFault({GatewayFault::Kind::Stall, "1.1.zip.zck", 2, 200000, std::chrono::milliseconds(60000)});
  settings["Communication/URL_LANCEMENT"] = gateway.url("/updates");
  settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "60000";
  settings["Test/RECV_TIMEOUT_MS"] = "60000";
  settings["Communication/NUMERO_VERSION"] = "1.0";
  writeFile(runDir + "/Ondravel.ini", iniText(settings));
  {
    HostProcess host(runDir, {"update", "--to", "1.1"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return gateway.stallsBegun() != 0; }));
    ASSERT_EQ(gateway.stallsBegun(), 1u);
    ASSERT_EQ(kill(host.pid(), SIGINT), 0);
    const HostResult stopped = host.wait();
    EXPECT_EQ(stopped.status, 130) << stopped.out << stopped.err;
    EXPECT_NE(stopped.out.find("The download was stopped"), std::string::npos) << stopped.out;
  }
  EXPECT_FALSE(std::filesystem::exists(runDir + "/target/app.txt"));
  gateway.clearFaults();
  gateway.releaseStalls();
  const HostResult resumed = update("1.0", "1.1");
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_EQ(readFile(runDir + "/target/data/f0"), depot()[1].files.at("data/f0"));
  EXPECT_NE(resumed.out.find("Version 1.1 by a chunk delta: "), std::string::npos) << resumed.out;
  EXPECT_EQ(gateway.count("1.1.zip.0"), 0u);
  EXPECT_TRUE(std::filesystem::exists(runDir + "/work/.ondravel-delta.zck"));
}

// A local source's packages are copied: no delta is tried, though its index names zchunk files.
TEST_F(DeltaRun, ALocalSourceCopiesThePackage) {
  const std::string local = dir.sub("local");
  ASSERT_EQ(runPublisher({dir.sub("depot"), "--local", local, "--application", "App", "--delta"}, dir.sub("local.out")),
            0)
      << readFile(dir.sub("local.out"));
  settings["Config/LOCAL_DIR"] = local;
  const HostResult result = update("1.0", "1.2");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(readFile(runDir + "/target/data/f0"), depot()[2].files.at("data/f0"));
  EXPECT_EQ(result.out.find("by a chunk delta"), std::string::npos) << result.out;
  EXPECT_FALSE(std::filesystem::exists(runDir + "/work/.ondravel-delta.zck"));
}

// No source, and a zchunk file that could not be kept: fetching it whole would buy nothing.
TEST_F(DeltaRun, WithoutASourceAZchunkFileBeyondKeepMbLeavesTheParts) {
  serve();
  settings["Delta/KEEP_MB"] = "1";
  const HostResult first = update("1.0", "1.1");
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(readFile(runDir + "/target/data/f0"), depot()[1].files.at("data/f0"));
  EXPECT_NE(
      log().find("delta de la version 1.1 abandonné (pas de source, et le fichier zchunk dépasse [Delta] KEEP_MB)"),
      std::string::npos)
      << log();
  const std::vector<AccessEntry> entries = nginx.waitForAccessLog(1);
  EXPECT_EQ(fetchedBelow(entries, "pkg/1.1/1.1.zip.zck").requests, 0u);
  EXPECT_GT(fetchedBelow(entries, "pkg/1.1/1.1.zip.0").requests, 0u);
  EXPECT_FALSE(std::filesystem::exists(runDir + "/work/.ondravel-delta.zck"));
}

TEST_F(DeltaRun, KeepMbAtZeroTurnsDeltasOff) {
  serve();
  settings["Delta/KEEP_MB"] = "0";
  const HostResult first = update("1.0", "1.1");
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_FALSE(std::filesystem::exists(runDir + "/work/.ondravel-delta.zck"));
  EXPECT_EQ(fetchedBelow(nginx.waitForAccessLog(1), "pkg/1.1/1.1.zip.zck").requests, 0u);
  EXPECT_EQ(log().find("delta de la version"), std::string::npos) << log();
}

}  // namespace

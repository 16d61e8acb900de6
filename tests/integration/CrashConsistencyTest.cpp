// The host killed (SIGKILL) at several points of a run: a new process then resumes or restarts
// cleanly, and the staged tree is byte for byte that of an uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/FaultGateway.h"

namespace {

using namespace testsupport;

// Each kill point is a state that lasts until the test kills the host in it, because an answer
// the host waits for stalls at the gateway until then: part 2 after some of its bytes (the host
// is killed inside the part, its beginning saved), part 2 before any byte (part 1 joined, part 2's
// beginning not saved yet), or the confirmation after the staging (the host cannot end its run
// before the kill, which comes after the merge); or a call the host is held at by a preloaded
// library until the kill (support/pause/HoldPoint.c): the creation of an entry of the unpacking,
// the opening of the package to join part 2 to it, or the rename of a save of the state file.
enum class Stalled { PartInside, PartBeforeItsAnswer, Confirmation };

struct KillPoint {
  const char* name;
  const char* condition;  // what the test waits for
  const char* hold;       // the preloaded library's hold point, or nothing
  Stalled stalled;        // the answer the gateway holds
  bool partOneOnce;       // the new process goes on from part 2: part 1 is fetched once in all
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

// Bytes of part 2's answer relayed before its stall: the header and some of the entity.
constexpr size_t kPartBytesBeforeTheKill = 4000;
// Far beyond the test: only the kill ends the stall.
constexpr std::chrono::milliseconds kUntilTheKill{300000};
// The host's environment that holds it at a call until the kill; a sanitizer's runtime accepts
// the preloaded library behind it, its other options kept (the shell expands them).
std::string holdEnvironment(const std::string& hold, const std::string& signal) {
  return "LD_PRELOAD=" ONDRAVEL_HOLD_POINT " " + hold + " HOLD_SIGNAL='" + signal +
         "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
}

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
    gateway = std::make_unique<FaultGateway>(nginx.port());
    const std::string part2 = "/" + UpdateServer::partPath("2.0", 2) + " ";
    switch (GetParam().stalled) {
      case Stalled::PartInside:
        gateway->addFault({GatewayFault::Kind::Stall, part2, 1, kPartBytesBeforeTheKill, kUntilTheKill});
        break;
      case Stalled::PartBeforeItsAnswer:
        gateway->addFault({GatewayFault::Kind::Stall, part2, 1, 0, kUntilTheKill});
        break;
      case Stalled::Confirmation:
        gateway->addFault({GatewayFault::Kind::Stall, "ConfirmeTelechargement?", 1, 0, kUntilTheKill});
        break;
    }
    settings["Communication/URL_LANCEMENT"] = gateway->url("/updates");
    // The stall must outlast the receive time-outs.
    settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "300000";
    settings["Test/RECV_TIMEOUT_MS"] = "300000";
    writeIni();
  }

  bool holds(const std::string& condition) const {
    // What came of part 2 shows in its file while the part stalls.
    if (condition == std::string("part"))
      return gateway->stallsBegun() == 1 && !readFile(dir.sub("work/inter2.tmp")).empty();
    // The stalled answer's request came: part 2's, or the confirmation's once the version is staged.
    if (condition == std::string("stall")) return gateway->stallsBegun() == 1;
    if (condition == std::string("join")) return fileExists(heldSignal());
    // Held before the creation of the second entry, the first one unpacked. The unpacking's other
    // threads go on with later entries meanwhile: the held one keeps the run in the unpacking.
    if (condition == std::string("unpack")) return fileExists(heldSignal()) && unpackedEntries() >= 1;
    // Held in a save that replaces an existing state file.
    return fileExists(heldSignal()) && fileExists(dir.sub("work/Kestrand.dat")) &&
           fileExists(dir.sub("work/Kestrand.dat.tmp"));
  }

  // The files the unpacking wrote so far.
  size_t unpackedEntries() const {
    size_t files = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(dir.sub("work/MajDecomp"), error), end; !error && it != end;
         it.increment(error))
      files += it->is_regular_file();
    return files;
  }

  // The file the preloaded library creates when it holds the host.
  std::string heldSignal() const { return dir.sub("held"); }

  // The environment goes through env: an assignment before "cd" would stay with the cd.
  std::string hostCommand(const std::string& environment = "") const {
    return "cd '" + dir.path() + "' && exec env " + environment + " '" + ONDRAVEL_C_HOST + "' light-run 2.0";
  }

  NginxServer nginx;
  UpdateServer server;
  std::unique_ptr<FaultGateway> gateway;
  PublishedVersion version;
};

TEST_P(CrashConsistency, ANewProcessFinishesTheUpdateAfterAKill) {
  const KillPoint& point = GetParam();
  {
    ChildProcess host;
    host.start({"/bin/sh", "-c", hostCommand(*point.hold ? holdEnvironment(point.hold, heldSignal()) : "")},
               dir.sub("first.out"));
    // Every kill point lasts until the kill: the stall, or the hold.
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(reached = holds(point.condition)) && host.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(host.running()) << "the run ended before the kill point " << point.name << ": "
                                << readFile(dir.sub("first.out"));
    ASSERT_TRUE(reached) << point.name;
    ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
  }
  // The server is well again for the new process, whether or not the killed one met the stall.
  gateway->clearFaults();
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
  if (point.partOneOnce) {
    size_t firstPart = 0;
    for (const AccessEntry& entry : nginx.waitForAccessLog(11))
      firstPart += entry.requestLine.find(UpdateServer::partLine("2.0", 1)) != std::string::npos;
    EXPECT_EQ(firstPart, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, CrashConsistency,
    ::testing::Values(KillPoint{"during a part's download", "part", "", Stalled::PartInside, true},
                      KillPoint{"between two parts", "stall", "", Stalled::PartBeforeItsAnswer, false},
                      KillPoint{"while a part is joined", "join", "HOLD_CREATE=inter2_0.zip HOLD_AFTER=0",
                                Stalled::Confirmation, true},
                      KillPoint{"once the last part is fetched", "stall", "", Stalled::Confirmation, false},
                      KillPoint{"during the unpacking", "unpack", "HOLD_CREATE=MajDecomp/ HOLD_AFTER=1",
                                Stalled::Confirmation, false},
                      KillPoint{"while the state file is saved", "save", "HOLD_RENAME_TO=Kestrand.dat",
                                Stalled::Confirmation, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace

// What another user can plant in a shared working directory under the names of the component's
// own files: a link to a file outside, a dangling link, a FIFO, a directory. Each is found when the
// file is opened: a link or a FIFO is removed with a log line and the run goes on as if nothing had
// been there; a directory is left, with a line that names it. Nothing is ever written through a
// link, and no open waits for a FIFO's other end. Each run is a host process under the path guard,
// bounded by the test's own deadline.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <tuple>

#include "FaultRunFixture.h"

namespace {

using namespace testsupport;
using Kind = GatewayFault::Kind;

enum class Planted { LinkOut, DanglingLink, Fifo, Directory };

const char* nameOf(Planted planted) {
  switch (planted) {
    case Planted::LinkOut: return "LinkOut";
    case Planted::DanglingLink: return "DanglingLink";
    case Planted::Fifo: return "Fifo";
    case Planted::Directory: return "Directory";
  }
  return "?";
}

// The kind as the log line names it.
const char* loggedKind(Planted planted) {
  switch (planted) {
    case Planted::LinkOut:
    case Planted::DanglingLink: return "lien symbolique";
    case Planted::Fifo: return "FIFO";
    case Planted::Directory: return "répertoire";
  }
  return "?";
}

// A part larger than the answer file's stream buffer, so that a killed host leaves bytes in it.
constexpr size_t kPartSize = size_t{4} << 20;
constexpr auto kHostLimit = std::chrono::seconds(60);
const std::string kSecret = "secret\n";

class LeftoverRun : public FaultRunFixture {
 protected:
  void SetUp() override {
    FaultRunFixture::SetUp();
    if (IsSkipped()) return;
    PublishedVersion version{"2.0", "", false, {{"big.bin", noise(kPartSize + 4096, 3)}, {"lib/a.txt", "a"}}, {}};
    version.cuts = {kPartSize};
    startServer({version});
    part1 = "/" + UpdateServer::partPath("2.0", 1) + " ";
    writeIni();
    writeFile(outside.sub("secret"), kSecret);
    ASSERT_EQ(::mkdir(dir.sub("work").c_str(), 0755), 0);
  }

  // The host's light run to 2.0, under the path guard; false when it did not end by the deadline.
  bool hostRun(const std::string& output, bool guarded = true) {
    std::vector<std::string> argv = {"/usr/bin/env", "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (guarded) {
      argv.insert(argv.end(), {std::string("LD_PRELOAD=") + ONDRAVEL_GUARD_PRELOAD, "ONDRAVEL_GUARD_ROOT=" + dir.path(),
                               "ONDRAVEL_GUARD_LOG=" + dir.sub("refused.log")});
    }
    argv.insert(argv.end(), {ONDRAVEL_C_HOST, "light-run", "2.0"});
    ChildProcess host;
    host.start(argv, output);
    const auto deadline = std::chrono::steady_clock::now() + kHostLimit;
    while (host.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = !host.running();
    host.stop();
    return ended;
  }

  // A first host killed while part 1 comes in: its file holds bytes and the state file the record
  // that a later run resumes from.
  void leaveStoppedPart() {
    gateway->addFault({Kind::Stall, part1, 1, kPartSize / 2, std::chrono::milliseconds(60000)});
    ChildProcess first;
    first.start({ONDRAVEL_C_HOST, "light-run", "2.0"}, dir.sub("first.out"));
    const std::string partFile = dir.sub("work/inter1.tmp");
    auto size = [&partFile] {
      std::error_code error;
      const auto bytes = std::filesystem::file_size(partFile, error);
      return error ? size_t{0} : static_cast<size_t>(bytes);
    };
    const auto deadline = std::chrono::steady_clock::now() + kHostLimit;
    // The stall at the gateway is the event; the bytes before it reach the file within a second.
    const auto held = [&] { return gateway->stallsBegun() == 1 && size() >= kPartSize / 4; };
    while (!held() && first.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(first.running()) << readFile(dir.sub("first.out"));
    ASSERT_TRUE(held()) << size();
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    first.stop();
    ASSERT_NE(stateValue("PARTIE_TAILLE"), "<absent>");
  }

  void plant(Planted planted, const std::string& path) {
    std::filesystem::remove(path);
    switch (planted) {
      case Planted::LinkOut: ASSERT_EQ(::symlink(outside.sub("secret").c_str(), path.c_str()), 0); break;
      case Planted::DanglingLink: ASSERT_EQ(::symlink(outside.sub("made").c_str(), path.c_str()), 0); break;
      case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Planted::Directory: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
    }
  }

  // Requests for part 1 that asked for a range.
  size_t rangeRequests() const {
    size_t ranges = 0;
    for (const AccessEntry& entry : nginx.waitForAccessLog(1)) {
      if (entry.requestLine.find(part1) != std::string::npos && entry.range != "-") ++ranges;
    }
    return ranges;
  }

  TempDir outside;
  std::string part1;
};

class PlantedLeftover : public LeftoverRun, public ::testing::WithParamInterface<std::tuple<const char*, Planted>> {};

TEST_P(PlantedLeftover, IsRemovedOrNamedAndNothingOutsideIsTouched) {
  const auto [file, planted] = GetParam();
  const std::string path = dir.sub("work/") + file;
  const bool resumedPart = std::string(file) == "inter1.tmp";
  if (resumedPart) {
    ASSERT_NO_FATAL_FAILURE(leaveStoppedPart());
  }
  ASSERT_NO_FATAL_FAILURE(plant(planted, path));

  ASSERT_TRUE(hostRun(dir.sub("host.out"))) << "the host hung: " << readFile(dir.sub("host.out"));
  const std::string output = readFile(dir.sub("host.out"));
  const std::string log = readFile(dir.sub("Ondravel.log"));
  EXPECT_EQ(digest(readFile(outside.sub("secret"))), digest(kSecret));
  EXPECT_FALSE(fileExists(outside.sub("made")));
  EXPECT_EQ(readFile(dir.sub("refused.log")), "");
  if (planted == Planted::Directory) {
    EXPECT_NE(log.find("Erreur '" + path + "' n'est pas un fichier ordinaire (répertoire) : à supprimer"),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::is_directory(path));
    return;
  }
  EXPECT_NE(log.find("'" + path + "' n'est pas un fichier ordinaire (" + loggedKind(planted) + ") : supprimé"),
            std::string::npos)
      << log;
  EXPECT_NE(output.find("ex=1,1,0"), std::string::npos) << output;
  expectStaged(1);
  if (resumedPart) {
    EXPECT_EQ(rangeRequests(), 0u) << "a leftover is no part to resume";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantedLeftover,
    ::testing::Combine(::testing::Values("inter0.tmp", "Kestrand.dat", "inter1.tmp", ".ondravel.lock"),
                       ::testing::Values(Planted::LinkOut, Planted::DanglingLink, Planted::Fifo, Planted::Directory)),
    [](const auto& info) {
      std::string name = std::get<0>(info.param);
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name + "_" + nameOf(std::get<1>(info.param));
    });

// A lock that cannot be taken because a directory stands in its place is named, not blamed on
// another process.
TEST_F(LeftoverRun, ALockInPlaceOfADirectoryRefusesTheInitialisationAndSaysWhy) {
  ASSERT_EQ(::mkdir(dir.sub("work/.ondravel.lock").c_str(), 0755), 0);
  writeFile(dir.sub("work/.ondravel.lock/kept"), "");
  ASSERT_TRUE(hostRun(dir.sub("host.out")));
  const std::string log = readFile(dir.sub("Ondravel.log"));
  EXPECT_NE(
      log.find("Erreur initConfiguration(), verrou '" + dir.sub("work/.ondravel.lock") + "' inutilisable (erreur 5)"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("déjà utilisé par"), std::string::npos) << log;
  // No run without an initialisation that succeeded.
  EXPECT_NE(readFile(dir.sub("host.out")).find("ex=1,-12,0"), std::string::npos) << readFile(dir.sub("host.out"));
}

}  // namespace

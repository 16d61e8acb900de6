// A 64 MiB part interrupted at 60 %: by the server closing the connection (the next attempt of the
// same run goes on) or by the host killed with SIGKILL (a new process goes on). nginx's access
// log shows that the request after the interruption asks for the rest under the part's validator
// and transfers only the rest; the staged tree is that of an uninterrupted run.
#include <signal.h>

#include <filesystem>
#include <thread>

#include "FaultRunFixture.h"

namespace {

using namespace testsupport;
using Kind = GatewayFault::Kind;

constexpr size_t kPartSize = size_t{64} << 20;
// Answer bytes let through before the interruption: the header and 60 % of the part.
constexpr size_t kCut = kPartSize * 6 / 10;
// Room for the header in the bytes let through, and for what a writer may still hold buffered
// when it is killed.
constexpr size_t kSlack = size_t{4} << 20;

class PartResume : public FaultRunFixture {
 protected:
  void SetUp() override {
    FaultRunFixture::SetUp();
    if (IsSkipped()) return;
    // One version whose package's first part is 64 MiB: noise that no compressor shrinks.
    PublishedVersion version{"2.0", "", false, {{"big.bin", noise(kPartSize + 4096, 7)}, {"lib/a.txt", "a"}}, {}};
    version.cuts = {kPartSize};
    startServer({version});
    part1 = "/" + UpdateServer::partPath("2.0", 1) + " ";
  }

  // nginx's entries for part 1, in order.
  std::vector<AccessEntry> part1Entries(size_t atLeast) const {
    std::vector<AccessEntry> entries;
    for (const AccessEntry& entry : nginx.waitForAccessLog(atLeast)) {
      if (entry.requestLine.find(part1) != std::string::npos) entries.push_back(entry);
    }
    return entries;
  }

  // The request after the interruption asked for the rest from `from` under the validator of the
  // first answer, and nginx sent exactly that rest.
  void expectOnlyTheRestTransferred(size_t from) const {
    const std::vector<AccessEntry> entries = part1Entries(6);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].status, 200);
    EXPECT_EQ(entries[0].range, "-");
    EXPECT_EQ(entries[1].status, 206);
    EXPECT_EQ(entries[1].range, "bytes=" + std::to_string(from) + "-");
    // nginx's ETag for a static file: "<mtime>-<size>" in hexadecimal, strong.
    EXPECT_EQ(entries[1].ifRange.front(), '"') << entries[1].ifRange;
    EXPECT_EQ(entries[1].bodyBytesSent, static_cast<int64_t>(kPartSize - from));
  }

  void expectUninterruptedResult() {
    expectStaged(1);
    EXPECT_EQ(digest(readFile(dir.sub("work/MajListe/inter2_0.zip"))), digest(packages.at("2.0")));
    EXPECT_EQ(stateValue("FERMETURE"), "FIN_OK");
    EXPECT_FALSE(fileExists(dir.sub("work/inter1.tmp")));
  }

  std::string part1;
};

TEST_F(PartResume, ThePartCutAt60PercentIsFinishedByTheNextAttemptWithOnlyItsRest) {
  gateway->addFault({Kind::Cut, part1, 1, kCut, {}});
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  const std::vector<AccessEntry> entries = part1Entries(6);
  ASSERT_EQ(entries.size(), 2u);
  // The client kept every entity byte the cut let through: the header came before them.
  const size_t from = std::stoull(entries[1].range.substr(entries[1].range.find('=') + 1));
  EXPECT_GT(from, kCut - kSlack);
  EXPECT_LT(from, kCut);
  expectOnlyTheRestTransferred(from);
  expectUninterruptedResult();
}

TEST_F(PartResume, AHostKilledDuringThePartIsFollowedByAProcessThatTransfersOnlyTheRest) {
  // The answer stops at 60 % until the client goes: the host is killed while it waits.
  gateway->addFault({Kind::Stall, part1, 1, kCut, std::chrono::milliseconds(60000)});
  settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "60000";
  writeIni();
  const std::string host = "cd '" + dir.path() + "' && exec '" + ONDRAVEL_C_HOST + "' light-run 2.0";
  const std::string partFile = dir.sub("work/inter1.tmp");
  size_t held = 0;
  {
    ChildProcess first;
    first.start({"/bin/sh", "-c", host}, dir.sub("first.out"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto size = [&partFile] {
      std::error_code error;
      const auto bytes = std::filesystem::file_size(partFile, error);
      return error ? size_t{0} : static_cast<size_t>(bytes);
    };
    while (size() < kCut - kSlack && first.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(first.running()) << readFile(dir.sub("first.out"));
    ASSERT_GE(size(), kCut - kSlack);
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    first.stop();
    held = size();
  }
  EXPECT_LT(held, kCut);
  // The record the new process resumes from: part 1's URL and the validator nginx gave for it.
  EXPECT_EQ(stateValue("PARTIE_URL"), gateway->url(part1.substr(0, part1.size() - 1)));
  EXPECT_EQ(stateValue("PARTIE_TAILLE"), std::to_string(kPartSize));
  EXPECT_EQ(stateValue("PARTIE_VALIDATEUR").rfind("\"\"", 0), 0u) << stateValue("PARTIE_VALIDATEUR");

  ASSERT_EQ(run(host + " > second.out 2>&1"), 0) << readFile(dir.sub("second.out"));
  EXPECT_NE(readFile(dir.sub("second.out")).find("ex=1,1,0"), std::string::npos) << readFile(dir.sub("second.out"));
  expectOnlyTheRestTransferred(held);
  expectUninterruptedResult();
}

}  // namespace

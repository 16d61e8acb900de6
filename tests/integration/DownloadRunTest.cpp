// A complete update run through the exports: discovery, parts, merge, confirmation, ZIP
// unpacking and staging, against nginx and from a local depot.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "guard/PathGuard.h"
#include "support/FaultGateway.h"
#include "support/LogCapture.h"
#include "support/NonRegularFiles.h"
#include "support/ZipListing.h"

// While set, every socket of the process is closed yet its close reports EINTR, as a system may
// after a complete answer.
std::atomic<bool> g_socketClosesFail{false};

// Defining close in the program itself, with C linkage and default visibility, lets it stand in
// for the libc one wherever the symbol is bound dynamically. It works together with the flag
// above: with the flag unset, each call simply passes through.
extern "C" __attribute__((visibility("default"))) int close(int fd) {
  using Close = int (*)(int);
  // RTLD_NEXT finds the next definition of close after this one in the search order; calling close
  // by name here would recurse without end. The static keeps the address, so the lookup is made
  // once.
  static const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  struct stat st;
  // The kind of descriptor has to be read before the real close, because fstat fails on a closed
  // one. The flag comes first, so that ordinary calls skip the fstat.
  const bool failing = g_socketClosesFail.load() && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  const int result = realClose(fd);
  // The descriptor is really closed by now, so nothing leaks. A close that failed by itself keeps
  // its own result and errno; only a successful close of a socket is turned into EINTR.
  if (!failing || result != 0) return result;
  errno = EINTR;
  return -1;
}

// The durable saves of the state file: each flushes its new content, written to Kestrand.dat.tmp,
// to the disk before the rename (platform/AtomicSave.h).
std::atomic<int> g_stateSaves{0};

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto realFsync = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  char path[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  const std::string name = "/Kestrand.dat.tmp";
  if (length > 0 && std::string(path).size() >= name.size() &&
      std::string(path).compare(std::string(path).size() - name.size(), name.size(), name) == 0)
    ++g_stateSaves;
  return realFsync(fd);
}

namespace {

using namespace testsupport;

// Only the owner's execute bit counts, and a path that cannot be examined gives false, so a
// missing file fails an expectation instead of passing it.
bool isExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// Keeps the order of the log, so that a test can compare the whole sequence, count one request or
// cut off what an earlier run sent.
std::vector<std::string> requestLines(const std::vector<AccessEntry>& log) {
  std::vector<std::string> lines;
  for (const AccessEntry& entry : log) lines.push_back(entry.requestLine);
  return lines;
}

// The name and password parameters are fixed here, so they have to match what the component is
// configured to send. The comparison is on the exact line, including the order of the parameters.
std::string agent(const std::string& name, const std::string& version) {
  return "GET /updates/" + name + "?openagent&Langue=FR&nom=App&passwd=T44&version=" + version + " HTTP/1.1";
}

// Parts count from 1: a package with two cuts has the parts 1, 2 and 3.
std::string part(const std::string& version, size_t index) {
  return "GET /" + UpdateServer::partPath(version, index) + " HTTP/1.1";
}

// One reading of getStatusOndravel. The number is the position of the version in the run, and
// total and done count its steps, not bytes: a version of three parts has a total of 4.
struct Sample {
  uint32_t number, total, done;
};

class DownloadRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the whole suite is
    // skipped without nginx, its local depot tests included.
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
  }

  // The address is put in the settings only once the server has started, and initialise must come
  // after this call to find it there.
  void startServer(const std::vector<PublishedVersion>& versions) {
    server.publish(nginx, "1.0", versions);
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  // A local source: depot/ holding the packages (file name -> content) and the list file.
  void useDepot(const std::map<std::string, std::string>& packages, const std::string& list) {
    std::filesystem::create_directories(dir.sub("depot"));
    for (const auto& [name, content] : packages) writeFile(dir.sub("depot/" + name), content);
    writeFile(dir.sub("depot/liste.txt"), list);
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
  }

  // Starts the run and samples the progress until the thread has ended.
  std::vector<Sample> runTo(const std::string& target) {
    // Returns while the run goes on in its own thread, which is why the loop below has to watch
    // for its end.
    downloadUntil(target.c_str());
    std::vector<Sample> samples;
    // Bounds a run that hangs. When the time is up the loop just ends, and the caller's check of
    // the codes reports the missing outcome.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      uint32_t inTransfer = 0, total = 0, number = 0, steps = 0, done = 0;
      getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
      samples.push_back({number, steps, done});
      // Not being in transfer is not enough, since a run without an outcome yet has a primary code
      // of 0; success itself is 1. The sample is stored before this test, so the last one shows
      // the final status and the vector is not empty.
      if (!inTransfer && codes().primary != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return samples;
  }

  // Both versions carry a.txt, which tells which one was staged last. A star after a name marks an
  // executable file. The last list holds the cut offsets: {60, 200} gives part 1 the bytes 0 to
  // 59, part 2 the bytes 60 to 199 and part 3 the rest.
  const std::vector<PublishedVersion> twoVersions = {
      {"2.0",
       "Premiere.",
       false,
       {{"a.txt", "a of 2.0"}, {"bin/run.sh*", "#!/bin/sh\necho 2.0\n"}, {"doc/readme", "r"}},
       {60, 200}},
      {"2.1", "Seconde.", false, {{"a.txt", "a of 2.1"}, {"b/c.txt", std::string(5000, 'c')}}, {100, 150}}};

  NginxServer nginx;
  UpdateServer server;
};

TEST_F(DownloadRun, EveryVersionUpToTheTargetIsFetchedJoinedUnpackedAndStaged) {
  startServer(twoVersions);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  const std::vector<Sample> samples = runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));

  // The release index before the version lists and again as the run starts.
  const std::vector<std::string> expected = {"GET /updates/Bienvenue?OpenAgent&Langue=FR HTTP/1.1",
                                             agent("IndexVersion", "1.0"),
                                             agent("DetermineVersion", "1.0"),
                                             agent("DetermineVersion", "2.1"),
                                             agent("IndexVersion", "1.0"),
                                             agent("URLVersion", "2.0"),
                                             part("2.0", 1),
                                             part("2.0", 2),
                                             part("2.0", 3),
                                             agent("ConfirmeTelechargement", "2.0"),
                                             agent("URLVersion", "2.1"),
                                             part("2.1", 1),
                                             part("2.1", 2),
                                             part("2.1", 3),
                                             agent("ConfirmeTelechargement", "2.1")};
  EXPECT_EQ(requestLines(nginx.waitForAccessLog(expected.size())), expected);

  const std::map<std::string, std::string> staged = stagedTreeOf(dir.sub("target"));
  EXPECT_EQ(staged, (std::map<std::string, std::string>{{"a.txt", "a of 2.1"},
                                                        {"bin/run.sh", "#!/bin/sh\necho 2.0\n"},
                                                        {"doc/readme", "r"},
                                                        {"b/c.txt", std::string(5000, 'c')}}));
  EXPECT_TRUE(isExecutable(dir.sub("target/bin/run.sh")));
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.1|" + realPath(dir.sub("target")) + "\n");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_0.zip")), server.packages().at("2.0"));
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_1.zip")), server.packages().at("2.1"));
  for (const char* leftover : {"work/inter0.tmp", "work/inter1.tmp", "work/inter2.tmp", "work/inter3.tmp",
                               "work/MajDecomp", "work/inter2_0.zip", "work/inter2_1.zip"})
    EXPECT_FALSE(fileExists(dir.sub(leftover))) << leftover;
  // The index the run took, kept for the hosts through the run's clean-up: the served one up to its end.
  const std::string served = readFile(UpdateServer::indexPath(nginx));
  ASSERT_NE(served.find("\nend\n"), std::string::npos);
  EXPECT_EQ(readFile(dir.sub(std::string("work/") + kKeptIndex)), served.substr(0, served.find("\nend\n") + 5));
  const std::string content = state();
  for (const char* line :
       {"FICHIER_EN_COURS=\n", "VERSION_CIBLE=\n", "CURRENT_VERSION=\n", "LISTE_VERSION=\n", "FERMETURE=FIN_OK\n"})
    EXPECT_NE(content.find(line), std::string::npos) << line << " in " << content;

  // Progress only grows within a version and each version ends with done = total (3 parts + 1).
  std::map<uint32_t, uint32_t> lastDone;
  for (const Sample& sample : samples) {
    if (sample.number == 0) continue;
    EXPECT_GE(sample.done, lastDone[sample.number]) << "version " << sample.number;
    lastDone[sample.number] = sample.done;
  }
  EXPECT_EQ(samples.back().number, 2u);
  EXPECT_EQ(samples.back().total, 4u);
  EXPECT_EQ(samples.back().done, 4u);
}

TEST_F(DownloadRun, ABlockingVersionEndsTheRunAfterItself) {
  std::vector<PublishedVersion> versions = twoVersions;
  // The flag is on the first of two versions while the target is the second, so the run has to
  // stop short of its target and still count as a success.
  versions[0].blocking = true;
  startServer(versions);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 2.0");
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.0|" + realPath(dir.sub("target")) + "\n");
  EXPECT_NE(state().find("FERMETURE=FIN_OK\n"), std::string::npos);
  // Eight requests make up the run: three for discovery, the file list of 2.0, its three parts and
  // its confirmation.
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(8));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), agent("URLVersion", "2.1")), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), part("2.1", 1)), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), agent("ConfirmeTelechargement", "2.0")), 1);
}

// A socket the system refuses to close after a complete answer: the answer counts as received
// (the parts are joined and the version staged), yet the confirmation's close failure is the
// version's outcome and ends the run there.
TEST_F(DownloadRun, AConfirmationWhoseSocketCannotBeClosedEndsTheRunAfterItsVersion) {
  // The server closes every connection after its answer: so does the client, after each request.
  nginx.setKeepAlive(0);
  startServer(twoVersions);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  LogCapture log;
  g_socketClosesFail = true;
  runTo("2.1");
  g_socketClosesFail = false;
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kSocketError, 10004}));  // WSAEINTR
  EXPECT_TRUE(log.contains("Erreur closesocket", "ERROR"));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 2.0");
  EXPECT_EQ(state().find("FIN_OK"), std::string::npos);
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(8));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), agent("ConfirmeTelechargement", "2.0")), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), agent("URLVersion", "2.1")), 0);
}

// A version of 200 parts: every part travels on the one connection the run keeps to nginx, and
// the state file takes one save per part, beside the few of the run and of the version.
TEST_F(DownloadRun, TwoHundredPartsTravelOnOneConnectionWithOneStateSaveEach) {
  constexpr size_t kParts = 200;
  std::string text;
  for (uint32_t seed = 1; text.size() < 400000; seed = seed * 1103515245u + 12345u) text += std::to_string(seed);
  PublishedVersion version{"2.0", "Premiere.", false, {{"big.txt", text}}, {}};
  const std::string package = buildZip(dir, version.files);
  for (size_t i = 1; i < kParts; ++i) version.cuts.push_back(package.size() * i / kParts);
  nginx.setKeepAlive(75, 10000);
  startServer({version});
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  g_stateSaves = 0;
  runTo("2.0");
  const int saves = g_stateSaves;
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/big.txt")), text);
  std::set<int64_t> connections;
  size_t parts = 0;
  for (const AccessEntry& entry : nginx.waitForAccessLog(kParts + 3)) {
    if (entry.requestLine.find("/pkg/") == std::string::npos) continue;
    ++parts;
    connections.insert(entry.connection);
  }
  EXPECT_EQ(parts, kParts);
  EXPECT_EQ(connections.size(), 1u);
  // The run's own saves: its beginning, its target, its version list, the version's start and the
  // run's end; at most a few more, never one more per part.
  EXPECT_GE(saves, static_cast<int>(kParts));
  EXPECT_LE(saves, static_cast<int>(kParts) + 8);
}

TEST_F(DownloadRun, AMissingTargetTouchesNothing) {
  startServer(twoVersions);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  // A run that goes ahead empties the target of files its versions do not have, so this file
  // survives only if the run ends before preparing it.
  writeFile(dir.sub("target/kept.txt"), "kept");
  runTo("7.7");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kTargetNotListed, code::kNoDetail}));
  EXPECT_TRUE(fileExists(dir.sub("target/kept.txt")));
  // The requested target is recorded even though no offered version bears that name.
  EXPECT_NE(state().find("VERSION_CIBLE=7.7\n"), std::string::npos);
}

TEST_F(DownloadRun, APartThatFailsThreeAttemptsCanBeResumedByTheNextRun) {
  startServer(twoVersions);
  // With the file gone from the document root, nginx answers 404 for part 2 alone. Its content is
  // kept to put it back for the second run.
  const std::string missing = nginx.root() + "/" + UpdateServer::partPath("2.0", 2);
  const std::string kept = readFile(missing);
  ASSERT_EQ(std::remove(missing.c_str()), 0);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kHttpStatus, 404}));
  EXPECT_NE(state().find("FERMETURE=REPRISE_POSSIBLE\n"), std::string::npos) << state();
  EXPECT_NE(state().find("FICHIER_EN_COURS=" + UpdateServer::partLine("2.0", 2) + "\n"), std::string::npos) << state();
  // Three requests for discovery, one for the file list, one for part 1 and three attempts at part
  // 2 make eight; 2.1 is not reached.
  const std::vector<std::string> first = requestLines(nginx.waitForAccessLog(8));
  EXPECT_EQ(std::count(first.begin(), first.end(), part("2.0", 2)), 3);

  // The part is back: a new initialisation resumes with it and fetches part 1 no more.
  writeFile(missing, kept);
  closeOndravel();
  // Marks where the second run begins in the log, which goes on growing over both runs.
  const size_t before = nginx.accessLog().size();
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  // Twelve more: three for discovery, then the list, parts 2 and 3 and the confirmation of 2.0,
  // then the list, three parts and confirmation of 2.1. Fetching part 1 again would add a
  // thirteenth.
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(before + 12));
  const std::vector<std::string> second(lines.begin() + static_cast<long>(before), lines.end());
  EXPECT_EQ(std::count(second.begin(), second.end(), part("2.0", 1)), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), part("2.0", 2)), 1);
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_0.zip")), server.packages().at("2.0"));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 2.1");
}

// The first publication of 2.0 fails at its third part; before the next run 2.0 is published again,
// in four parts whose first three have the same names. Resuming at the third line would join the
// first publication's two parts to the second's last two.
TEST_F(DownloadRun, AResumeOnAVersionPublishedAgainStartsTheVersionAgain) {
  const PublishedVersion first = {
      "2.0", "", false, {{"a.txt", std::string(700, 'a')}, {"old.txt", "first"}}, {60, 120}};
  startServer({first});
  const std::string missing = nginx.root() + "/" + UpdateServer::partPath("2.0", 3);
  ASSERT_EQ(std::remove(missing.c_str()), 0);
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kHttpStatus, 404}));
  EXPECT_NE(state().find("FICHIER_EN_COURS=" + UpdateServer::partLine("2.0", 3) + "\n"), std::string::npos) << state();
  closeOndravel();

  const PublishedVersion second = {
      "2.0", "", false, {{"a.txt", std::string(900, 'b')}, {"new.txt", "second"}}, {50, 100, 150}};
  server.publish(nginx, "1.0", {second});
  const size_t before = nginx.waitForAccessLog(8).size();
  LogCapture capture;
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_TRUE(capture.contains("la liste des fichiers n'est plus celle du téléchargement interrompu", "WARN"));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")),
            (std::map<std::string, std::string>{{"a.txt", std::string(900, 'b')}, {"new.txt", "second"}}));
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_0.zip")), server.packages().at("2.0"));
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(before + 9));
  const std::vector<std::string> again(lines.begin() + static_cast<long>(before), lines.end());
  for (size_t index = 1; index <= 4; ++index)
    EXPECT_EQ(std::count(again.begin(), again.end(), part("2.0", index)), 1) << index;
}

TEST_F(DownloadRun, AStopDuringAPartGivesItUpKeepsItsFileAndANewProcessResumesAtIt) {
  constexpr size_t kBigSize = size_t{32} << 20;
  std::vector<PublishedVersion> versions = {
      {"2.0", "", false, {{"big.bin", std::string(kBigSize, 'z')}, {"small.txt", "s"}}, {1000, 0}}};
  const std::string package = buildZip(dir, versions[0].files);
  versions[0].cuts = {1000, package.size() - 500};
  startServer(versions);
  // Part 2 stalls after its first bytes, far beyond any receive time-out: the stop comes inside it.
  FaultGateway gateway(nginx.port());
  gateway.addFault({GatewayFault::Kind::Stall, "/" + UpdateServer::partPath("2.0", 2) + " ", 1, 4000,
                    std::chrono::milliseconds(100000)});
  settings["Communication/URL_LANCEMENT"] = gateway.url("/updates");
  settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "100000";
  settings["Test/RECV_TIMEOUT_MS"] = "100000";
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  // The stall has begun, and the part file shows that the component has some of its bytes.
  ASSERT_TRUE(waitUntil([&] { return gateway.stallsBegun() == 1 && !readFile(dir.sub("work/inter2.tmp")).empty(); }))
      << "part 2 never started";
  closeDownload();
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_NE(state().find("FERMETURE=PARTIELLE\n"), std::string::npos) << state();
  // What a stop before part 2 leaves: the state names it, only part 1 is joined; what came of
  // part 2 stays in its file.
  EXPECT_NE(state().find("FICHIER_EN_COURS=" + UpdateServer::partLine("2.0", 2) + "\n"), std::string::npos) << state();
  EXPECT_EQ(std::filesystem::file_size(dir.sub("work/inter2_0.zip")), 1000u);
  EXPECT_LT(std::filesystem::file_size(dir.sub("work/inter2.tmp")), package.size() - 1500);
  closeOndravel();

  const size_t before = nginx.waitForAccessLog(6).size();
  const std::string command = "cd '" + dir.path() + "' && '" + ONDRAVEL_C_HOST + "' light-run 2.0";
  ASSERT_EQ(run(command + " > host.out 2>&1"), 0) << readFile(dir.sub("host.out"));
  EXPECT_NE(readFile(dir.sub("host.out")).find("ex=1,1,0"), std::string::npos) << readFile(dir.sub("host.out"));
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(before + 7));
  const std::vector<std::string> second(lines.begin() + static_cast<long>(before), lines.end());
  EXPECT_EQ(std::count(second.begin(), second.end(), part("2.0", 1)), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), part("2.0", 2)), 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), part("2.0", 3)), 1);
  EXPECT_EQ(readFile(dir.sub("target/small.txt")), "s");
  EXPECT_EQ(std::filesystem::file_size(dir.sub("target/big.bin")), kBigSize);
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_0.zip")), server.packages().at("2.0"));
}

// Without an index, whose digests would refuse the damaged parts before the unpacker sees them.
// [Test] UNPACK_PAUSE_MS through the exports: the pause comes between the end of the ZIP unpacking
// (its unpacker's end) and the staging, logged; at 0 the staging follows the unpacking directly.
struct UnpackPause {
  const char* name;
  const char* pauseMs;
  bool paused;
};

void PrintTo(const UnpackPause& pause, std::ostream* out) { *out << pause.name; }

class UnpackPauseRun : public DownloadRun, public ::testing::WithParamInterface<UnpackPause> {};

TEST_P(UnpackPauseRun, ThePauseSitsBetweenTheUnpackingAndTheStaging) {
  startServer({twoVersions[0]});
  settings["Test/UNPACK_PAUSE_MS"] = GetParam().pauseMs;
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  LogCapture log;
  runTo("2.0");
  ASSERT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 2.0");

  const std::string pause = std::string("Pause de ") + GetParam().pauseMs + " ms après la décompression";
  EXPECT_EQ(log.count("ms après la décompression"), GetParam().paused ? 1u : 0u);
  // The download thread's lines alone: the host's polls log from its own thread meanwhile.
  const std::vector<LogLine> all = log.lines();
  const auto unpacking = std::find_if(all.begin(), all.end(), [](const LogLine& line) {
    return line.message.find("<-- CTraitementFichier::unzip") != std::string::npos;
  });
  ASSERT_NE(unpacking, all.end());
  std::vector<LogLine> lines;
  std::copy_if(all.begin(), all.end(), std::back_inserter(lines),
               [&](const LogLine& line) { return line.thread == unpacking->thread; });
  const auto unpacked = std::find_if(lines.begin(), lines.end(), [](const LogLine& line) {
    return line.message.find("<-- CTraitementFichier::unzip") != std::string::npos;
  });
  ASSERT_NE(unpacked, lines.end());
  const auto unpackerEnds = std::find_if(unpacked, lines.end(), [](const LogLine& line) {
    return line.message.find("<-- CTraitementFichier::~CTraitementFichier") != std::string::npos;
  });
  ASSERT_NE(unpackerEnds, lines.end());
  ASSERT_NE(unpackerEnds + 1, lines.end());
  EXPECT_NE(unpackerEnds[1].message.find("<-- CDownloadProc::deleteFileFlag"), std::string::npos)
      << unpackerEnds[1].message;
  const bool pauseBefore = unpackerEnds[-1].message.find(pause) != std::string::npos;
  EXPECT_EQ(pauseBefore, GetParam().paused) << unpackerEnds[-1].message;
}

INSTANTIATE_TEST_SUITE_P(Settings, UnpackPauseRun,
                         ::testing::Values(UnpackPause{"zero", "0", false}, UnpackPause{"short", "30", true}),
                         [](const ::testing::TestParamInfo<UnpackPause>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DownloadRun, ADamagedSecondPackageIsDeletedAndTheFirstStaysStaged) {
  startServer(twoVersions);
  UpdateServer::withdrawIndex(nginx);
  std::string damaged = server.packages().at("2.1");
  damaged.replace(40, 30, std::string(30, '#'));  // inside the first entry's data
  const std::vector<std::string> parts = splitPackage(damaged, twoVersions[1].cuts);
  for (size_t i = 0; i < parts.size(); ++i)
    writeFile(nginx.root() + "/" + UpdateServer::partPath("2.1", i + 1), parts[i]);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_1.zip")));
  EXPECT_TRUE(fileExists(dir.sub("work/MajListe/inter2_0.zip")));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 2.0");
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.0|" + realPath(dir.sub("target")) + "\n");
  EXPECT_FALSE(fileExists(dir.sub("work/MajDecomp")));
  EXPECT_EQ(state().find("FIN_OK"), std::string::npos);
}

TEST_F(DownloadRun, ZoneThatCannotBePreparedFailsTheRunAndKeepsTheState) {
  startServer(twoVersions);
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  // A file of the target that the component cannot delete: the confinement to the working
  // directory refuses it, as a file of another owner or on a read-only mount would be refused.
  writeFile(dir.sub("target/locked.txt"), "x");
  {
    // The confinement lasts only for this block, so the checks after it run without it.
    pathguard::Confinement confinement(dir.sub("work"));
    runTo("2.1");
  }
  EXPECT_TRUE(fileExists(dir.sub("target/locked.txt")));
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kZonesNotPrepared, code::kNoDetail}));
  std::string after = state();
  // Only the target of the run was recorded; nothing was flushed.
  EXPECT_EQ(after.find("FIN_OK"), std::string::npos) << after;
  // The list of versions to fetch is still there, each name followed by a bar, as it was before
  // the zone failed.
  EXPECT_NE(after.find("LISTE_VERSION=2.0|2.1|\n"), std::string::npos) << after;
}

TEST_F(DownloadRun, LocalModeCopiesUnpacksAndLaterRestagesTheSavedPackage) {
  const std::string package = buildZip(dir, {{"app.txt", "local 2.0"}});
  run("mkdir -p '" + dir.sub("depot") + "'");
  writeFile(dir.sub("depot/inter2_0.zip"), package);
  // The lines with a tilde name versions: 1.0 is the installed one and 2.0 the only newer one,
  // hence a count of 1. The line after it is no version.
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\nLocale.\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  EXPECT_EQ(versionInfo(0).saved, 0u);
  const std::vector<Sample> samples = runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/app.txt")), "local 2.0");
  // From a local depot there are no parts to count, so the progress runs up to 100 instead of a
  // number of steps.
  EXPECT_EQ(samples.back().total, 100u);
  EXPECT_EQ(samples.back().done, 100u);
  for (const Sample& sample : samples) EXPECT_LE(sample.done, 100u);
  EXPECT_TRUE(nginx.accessLog().empty());

  // Offered as saved after a new initialisation, and staged again without the depot's package.
  closeOndravel();
  // The list still offers 2.0 but its package is gone, so the second run can succeed only from the
  // copy the first one stored.
  ASSERT_EQ(std::remove(dir.sub("depot/inter2_0.zip").c_str()), 0);
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  EXPECT_EQ(versionInfo(0).saved, 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/app.txt")), "local 2.0");
  EXPECT_TRUE(fileExists(dir.sub("work/MajDist.tmp")));
}

// Names that differ only where their file names once met ("1_1" and "1.1") keep packages of their
// own in the store: what a source stored for "1_1" is never staged for a clean server's "1.1".
TEST_F(DownloadRun, AStoredPackageServesOnlyTheVersionNameItWasStoredFor) {
  const std::string planted = buildZip(dir, {{"a.txt", "planted for 1_1"}});
  // A new initialisation offers the source's one version, stored or not.
  const auto offersOne = [&](uint32_t saved) {
    closeOndravel();
    initialise();
    ASSERT_EQ(versionCount(), 1u);
    EXPECT_EQ(versionInfo(0).saved, saved);
  };
  // Under the name of "1_1" and under the name it had when names met: found whichever is asked.
  useDepot({{"inter1%5F1.zip", planted}, {"inter1_1.zip", planted}}, "1\n~1.0\n~1_1\n");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("1_1");
  ASSERT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "planted for 1_1");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter1%5F1.zip")), planted);

  startServer({{"1.1", "Propre.", false, {{"a.txt", "a of 1.1"}}, {}}});
  settings["Config/LOCAL_DIR"] = "INTERNET";
  offersOne(0);
  runTo("1.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.1");
  const std::vector<std::string> expected = {"GET /updates/Bienvenue?OpenAgent&Langue=FR HTTP/1.1",
                                             agent("IndexVersion", "1.0"),
                                             agent("DetermineVersion", "1.0"),
                                             agent("DetermineVersion", "1.1"),
                                             agent("IndexVersion", "1.0"),
                                             agent("URLVersion", "1.1"),
                                             part("1.1", 1),
                                             agent("ConfirmeTelechargement", "1.1")};
  EXPECT_EQ(requestLines(nginx.waitForAccessLog(expected.size())), expected);

  // Each is offered as saved again by the source that lists it.
  offersOne(1);
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  offersOne(1);
}

// A local version's confirmation copies the list file again: a list gone since the discovery is
// only logged, and the version keeps the kOk it started from, so that the run ends cleanly.
TEST_F(DownloadRun, ALocalListGoneBeforeTheConfirmationLeavesTheRunSuccessful) {
  run("mkdir -p '" + dir.sub("depot") + "'");
  writeFile(dir.sub("depot/inter2_0.zip"), buildZip(dir, {{"app.txt", "local 2.0"}}));
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  // Removed after the discovery has read it and before the run, so only the copy made at
  // confirmation misses it.
  ASSERT_EQ(std::remove(dir.sub("depot/liste.txt").c_str()), 0);
  LogCapture log;
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_TRUE(log.contains("downloadVersion() -> confirmation", "WARN"));
  EXPECT_EQ(readFile(dir.sub("target/app.txt")), "local 2.0");
  EXPECT_NE(state().find("FERMETURE=FIN_OK\n"), std::string::npos);
}

TEST_F(DownloadRun, AnEmptyZipPackageStagesAnEmptyVersion) {
  // What zip writes for an archive without entries: the 22-byte end record alone.
  const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  run("mkdir -p '" + dir.sub("depot") + "' '" + dir.sub("target") + "'");
  writeFile(dir.sub("depot/inter2_0.zip"), emptyZip);
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\nVide.\n");
  writeFile(dir.sub("target/left-by-1.0.txt"), "old");
  writeFile(dir.sub("target/") + kTargetMark, "");  // the target of the run that staged 1.0
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
  EXPECT_EQ(readFile(dir.sub("work/MajDist.tmp")), "2.0|" + realPath(dir.sub("target")) + "\n");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter2_0.zip")), emptyZip);
}

// A file-list line names a file as it lies on the server: nginx serves the names below, spaces and
// all, from lines that are sent percent-encoded; an escape a line already carries is kept.
TEST_F(DownloadRun, FileListLinesAreSentPercentEncoded) {
  const struct {
    const char* line;
    const char* file;
    const char* requested;
  } parts[] = {
      {"pkg/2.0/first part.bin", "first part.bin", "/updates/pkg/2.0/first%20part.bin"},
      {"pkg/2.0/second%20part.bin", "second part.bin", "/updates/pkg/2.0/second%20part.bin"},
      {"/pkg/2.0/100% s\xc3\xbbr?#.bin", "100% s\xc3\xbbr?#.bin", "/updates/pkg/2.0/100%25%20s%C3%BBr%3F%23.bin"},
  };
  const std::vector<std::string> bytes = splitPackage(buildZip(dir, {{"a.txt", "a of 2.0"}}), {40, 100});
  std::string list = "depot\n";
  for (size_t i = 0; i < std::size(parts); ++i) {
    nginx.addFile(std::string("updates/pkg/2.0/") + parts[i].file, bytes[i]);
    list += std::string(parts[i].line) + "\n";
  }
  nginx.setAgentAnswer("updates/DetermineVersion", "1.0", "1\n~2.0\n");
  nginx.setAgentAnswer("updates/DetermineVersion", "2.0", "0\n");
  nginx.setAgentAnswer("updates/URLVersion", "2.0", list);
  nginx.setAgentAnswer("updates/ConfirmeTelechargement", "2.0", "1\n");
  nginx.start();
  settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 2.0");
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(8));
  for (const auto& part : parts)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET " + std::string(part.requested) + " HTTP/1.1"), 1)
        << part.requested;
}

// A run whose state the file cannot keep would lose what a resume needs: it ends before it begins,
// with its own code and a line that names the file.
TEST_F(DownloadRun, AStateFileThatCannotBeWrittenEndsTheRunWithItsCode) {
  startServer(twoVersions);
  run("mkdir -p '" + dir.sub("work") + "'");
  writeFile(dir.sub("work/Kestrand.dat"), "[TELECHARGEMENT]\nFERMETURE=FIN_OK\n");
  run("chmod a-w '" + dir.sub("work/Kestrand.dat") + "'");
  LogCapture log;
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.1");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kStateNotSaved, code::kNoDetail}));
  EXPECT_TRUE(log.contains("Erreur écriture du fichier d'état '" + dir.sub("work/Kestrand.dat") + "'", "ERROR"));
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
  EXPECT_FALSE(fileExists(dir.sub("work/MajDist.tmp")));
  for (const std::string& line : requestLines(nginx.waitForAccessLog(3)))
    EXPECT_EQ(line.find("URLVersion"), std::string::npos) << line;
  EXPECT_EQ(readFile(dir.sub("work/Kestrand.dat")), "[TELECHARGEMENT]\nFERMETURE=FIN_OK\n");
}

// Without an index, whose digest would refuse the edited list before its line is read.
TEST_F(DownloadRun, AFileListLineCannotAddLinesToTheRequest) {
  startServer(twoVersions);
  UpdateServer::withdrawIndex(nginx);
  nginx.setAgentAnswer("updates/URLVersion", "2.0", "depot\n/pkg/2.0/part1\rX-Injected: 1\n");
  nginx.stop();
  nginx.start();
  settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  initialise();
  ASSERT_EQ(versionCount(), 2u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kSocketError, 10022}));
  for (const std::string& line : requestLines(nginx.waitForAccessLog(4)))
    EXPECT_EQ(line.find("part1"), std::string::npos) << line;
  EXPECT_FALSE(fileExists(dir.sub("target/a.txt")));
}

TEST_F(DownloadRun, ADamagedPackageFromAReadOnlyDepotIsNotKeptAsStored) {
  std::string package = buildZip(dir, {{"app.txt", std::string(4000, 'x')}});
  package.replace(60, 20, std::string(20, '#'));
  run("mkdir -p '" + dir.sub("depot") + "'");
  writeFile(dir.sub("depot/inter2_0.zip"), package);
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  // The read-only source checks that the stored copy can still be removed after the failed
  // unpacking, whatever permissions it was given.
  run("chmod a-w '" + dir.sub("depot/inter2_0.zip") + "'");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.zip")));
  closeOndravel();
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  // A damaged package left in the store would be offered as saved here and used in place of a new
  // copy from the depot.
  EXPECT_EQ(versionInfo(0).saved, 0u);
}

// A stored package made read-only (by a copy, a backup tool, a user) is deleted all the same once it
// fails to unpack, or it would be offered as stored, and fail, at every later run.
TEST_F(DownloadRun, AStoredPackageThatFailsToUnpackIsDeletedEvenReadOnly) {
  LogCapture log;
  std::string package = buildZip(dir, {{"app.txt", std::string(4000, 'x')}});
  package.replace(60, 20, std::string(20, '#'));
  run("mkdir -p '" + dir.sub("depot") + "' '" + dir.sub("work/MajListe") + "'");
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  writeFile(dir.sub("work/MajListe/inter2_0.zip"), package);
  run("chmod a-w '" + dir.sub("work/MajListe/inter2_0.zip") + "'");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  ASSERT_EQ(versionInfo(0).saved, 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kStoredVersionFailed, code::kNoDetail}));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.zip")));
  EXPECT_FALSE(log.contains("suppression zip invalide"));
  closeOndravel();
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  EXPECT_EQ(versionInfo(0).saved, 0u);
}

// In auto mode a ZIP goes to the 7-Zip engine, whatever its name: its overlapping entries are
// refused as unzip refuses them, before the engine writes anything.
TEST_F(DownloadRun, AnOverlappingZipIsRefusedInAutoModeToo) {
  LogCapture log;
  run("mkdir -p '" + dir.sub("depot") + "'");
  writeFile(dir.sub("depot/inter2_0.auto"),
            zipWithListing({"the only data", "other data"}, {{"first.txt", 0}, {"second.txt", 1}, {"again.txt", 0}}));
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  settings["Config/EXTRACT_MODE"] = "auto";
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  runTo("2.0");
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_EQ(log.count("Décompression refusée"), 1u);
  EXPECT_TRUE(log.contains("chevauche les données d'une autre entrée", "ERROR"));
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.auto")));
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
}

TEST_F(DownloadRun, GuardedExportsAnswerMinus1005AndCloseWaitsForTheThread) {
  // Without cuts the package is a single part.
  std::vector<PublishedVersion> versions = {{"2.0", "", false, {{"big.bin", std::string(64u << 20, 'q')}}, {}}};
  startServer(versions);
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  // The second call comes while the first run is going on; it starts nothing and leaves -1005 as
  // the result.
  downloadUntil("2.0");
  int32_t result = 0;
  getResultOndravel(&result);
  EXPECT_EQ(result, -1005);
  // Reading the result once clears the -1005, and the second reading gives 1, the result from
  // before the refused call.
  getResultOndravel(&result);
  EXPECT_EQ(result, 1);
  closeOndravel();  // returns once the thread has reached its next stop point
  // Preset to 9, so that the 0 expected below can only come from the call.
  uint32_t inTransfer = 9, total, number, steps, done;
  getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
  EXPECT_EQ(inTransfer, 0u);
  getResultOndravel(&result);
  // Once the thread has ended, the exports are no longer guarded and the refusal code must not
  // come back.
  EXPECT_NE(result, -1005);
}

}  // namespace

namespace {

using namespace testsupport;

// The mode is both the EXTRACT_MODE setting and the extension of the package in the depot. The
// other field chooses the tool or fixture, so that auto mode can be given a 7z archive.
struct FormatCase {
  const char* mode;
  const char* package;  // how the test makes the package
};

// GoogleTest finds this overload by the type of its argument, so it has to stay in the namespace
// of FormatCase; without it a failure would show raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.mode << " from " << c.package; }

class PackageFormats : public ComponentFixture, public ::testing::WithParamInterface<FormatCase> {};

// Every extraction mode stages a real package of its format from a local depot.
TEST_P(PackageFormats, ALocalDepotPackageIsStagedInEachMode) {
  const FormatCase& c = GetParam();
  run("mkdir -p '" + dir.sub("depot") + "' '" + dir.sub("tree/sub") + "'");
  const std::string package = dir.sub(std::string("depot/inter2_0.") + c.mode);
  std::map<std::string, std::string> expected;
  if (std::string(c.package) == "rar fixture") {
    const std::string fixture = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar/rar5_multiple_files.rar";
    if (!fileExists(fixture)) GTEST_SKIP() << "the shared RAR fixtures are absent: " << fixture;
    run("cp '" + fixture + "' '" + package + "'");
    run("mkdir -p '" + dir.sub("expected") + "' && bsdtar -x -C '" + dir.sub("expected") + "' -f '" + fixture + "'");
    expected = treeOf(dir.sub("expected"));
  } else {
    writeFile(dir.sub("tree/one.txt"), "one");
    writeFile(dir.sub("tree/sub/two.txt"), std::string(3000, '2'));
    const std::string archiver = std::string(c.package) == "7z" ? "7z a -bd -y" : "zip -q -r";
    ASSERT_EQ(run("cd '" + dir.sub("tree") + "' && " + archiver + " '" + package + "' . > /dev/null"), 0);
    expected = {{"one.txt", "one"}, {"sub/two.txt", std::string(3000, '2')}};
  }
  writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
  settings["Config/LOCAL_DIR"] = dir.sub("depot");
  settings["Config/EXTRACT_MODE"] = c.mode;
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(stagedTreeOf(dir.sub("target")), expected);
}

// The mode becomes the name of the test, so no two cases may share one; two cases do share the 7z
// package.
INSTANTIATE_TEST_SUITE_P(Modes, PackageFormats,
                         ::testing::Values(FormatCase{"zip", "zip"}, FormatCase{"rar", "rar fixture"},
                                           FormatCase{"7z", "7z"}, FormatCase{"auto", "7z"}),
                         [](const auto& info) { return std::string(info.param.mode); });

// A local depot whose package or list is not a regular file fails at once with its code: a FIFO
// no longer hangs the run (nor closeOndravel after it), a device no longer fills the disk.
class LocalNonRegularFile : public ComponentFixture, public ::testing::WithParamInterface<NonRegularFile> {
 protected:
  // Builds a depot that would work as it stands. Each test then replaces one file, so any failure
  // comes from that file alone.
  void SetUp() override {
    ComponentFixture::SetUp();
    run("mkdir -p '" + dir.sub("depot") + "'");
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~2.0\n");
    writeFile(dir.sub("depot/inter2_0.zip"), buildZip(dir, {{"app.txt", "local 2.0"}}));
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
  }
  // Replaces a file of the depot by the non-regular file of the test.
  void replace(const std::string& name) {
    // The name has to be free before the new file is made. As this is a helper, a failed ASSERT
    // leaves only the helper and the test goes on.
    ASSERT_EQ(std::remove(dir.sub("depot/" + name).c_str()), 0);
    makeNonRegularFile(GetParam(), dir.sub("depot/" + name));
  }
  // As a member it exists before SetUp runs, so it is there for the discovery as well as the run.
  LogCapture log;
};

TEST_P(LocalNonRegularFile, APackageThatIsNoRegularFileFailsTheVersionAtOnce) {
  replace("inter2_0.zip");
  FifoWatchdog watchdog(dir.sub("depot/inter2_0.zip"));
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kVersionFailed, code::kNoDetail}));
  EXPECT_TRUE(log.contains("Erreur getFileListToDownload() -> pb copie", "ERROR"));
  EXPECT_FALSE(log.contains("pb extraction"));
  EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter2_0.zip")));
}

// The list is read during the discovery, so initialise itself would hang on a FIFO here; no run is
// started.
TEST_P(LocalNonRegularFile, AListThatIsNoRegularFileOffersNoVersion) {
  replace("liste.txt");
  FifoWatchdog watchdog(dir.sub("depot/liste.txt"));
  initialise();
  EXPECT_EQ(versionCount(), 0u);
  EXPECT_TRUE(log.contains("searchNewVersions(), pb récupération version : 1.0", "ERROR"));
  // Unlike a failed package, which leaves the result a success and sets the primary code, an
  // unreadable list changes the result itself.
  EXPECT_EQ(codes().result, code::kResultDiscoveryFailed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocalNonRegularFile,
                         ::testing::Values(NonRegularFile::Fifo, NonRegularFile::LinkToDevice,
                                           NonRegularFile::Directory),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in the name
                           // of a parameterised test, so spaces are dropped and each word gets a
                           // capital.
                           std::string name;  // "link to a device" -> "LinkToADevice"
                           for (const char* c = nameOf(info.param); *c; ++c) {
                             // The test for an empty name comes before c[-1], so the byte before
                             // the string is not read at the first letter. In "to a", the a
                             // follows a space and becomes A, while the o follows t and stays as
                             // it is.
                             if (*c != ' ')
                               name += (name.empty() || c[-1] == ' ') ? static_cast<char>(std::toupper(*c)) : *c;
                           }
                           return name;
                         });

}  // namespace

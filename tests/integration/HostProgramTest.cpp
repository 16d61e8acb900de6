// The host program `ondravel` in processes of its own, against an update server published by
// ondravel-publish and served by nginx, as a user runs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "HostProgram.h"
#include "TestSettings.h"
#include "UpdateServer.h"
#include "hostkit/CPassword.h"
#include "hostkit/WorkingZones.h"
#include "platform/FileLock.h"
#include "support/FaultGateway.h"
#include "support/Minisign.h"
#include "support/NginxServer.h"
#include "support/TestCertificates.h"

namespace {

using namespace testsupport;

// The component reports resolved paths, so expected texts must be resolved too, in case the
// temporary directory is reached through a symbolic link. A path that cannot be resolved comes
// back as given.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// Looks at the owner's execute bit only; a missing file counts as not executable.
bool isExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// Counts the GET requests whose path begins with the given text, so "pkg/1.1/" covers every part
// of that package. With from set to the size of an earlier log, only the requests made since then
// count.
size_t countRequests(const std::vector<AccessEntry>& log, const std::string& path, size_t from = 0) {
  size_t count = 0;
  for (size_t i = from; i < log.size(); ++i) count += log[i].requestLine.rfind("GET /updates/" + path, 0) == 0;
  return count;
}

// The fixed seed gives the same bytes in each run. They hardly compress, so a package is about as
// large as its content and the part sizes asked of the publisher are really reached.
std::string randomBytes(size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

const std::vector<DepotVersion> kSample = {
    {"1.0", {{"app.txt", "app 1.0"}}, "", false, 0, ""},
    {"1.1", {{"app.txt", "app 1.1"}, {"bin/tool.sh*", "#!/bin/sh\necho 1.1\n"}}, "Corrections.\n", false, 0, ""},
    {"1.2",
     {{"app.txt", "app 1.2"}, {"bin/tool.sh*", "#!/bin/sh\necho 1.1\n"}, {"data/notes.txt", "notes"}},
     "Notes.\n",
     false,
     1,
     ""},
    {"2.0", {{"app.txt", "app 2.0"}}, "Nouvelle version.\n", false, 0, ""}};

class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    runDir = dir.sub("run");
    std::filesystem::create_directories(runDir);
    settings = testSettings(runDir);
  }

  // Publishes the depot into nginx's prefix, starts nginx and points the settings at it.
  void serve(const std::vector<DepotVersion>& versions, std::vector<std::string> options = {}) {
    // The order matters: the publication writes the nginx configuration that is included next, and
    // the URL is asked for once the server has started.
    writeDepot(dir.sub("depot"), versions);
    publish(options);
    const std::string prefix = serverPrefix();
    nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  // Publishes the depot as it is now into the served prefix.
  void publish(std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {dir.sub("depot"), "--server", serverPrefix(), "--application", "App",
                                          "--user",         "notes",    "--password",   "secret"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(runPublisher(arguments, dir.sub("publish.out")), 0) << readFile(dir.sub("publish.out"));
  }

  // Puts a gateway in front of nginx that stalls the answer to the request for the part after
  // its first bytes, until the host goes or the test releases it: the host is then certainly
  // inside that part.
  void stallPart(const std::string& partLine) {
    gateway = std::make_unique<FaultGateway>(nginx.port());
    gateway->addFault({GatewayFault::Kind::Stall, partLine, 1, 20000, std::chrono::milliseconds(60000)});
    settings["Communication/URL_LANCEMENT"] = gateway->url("/updates");
    // The stall must outlast the receive time-outs.
    settings["Test/RECV_TIMEOUT_DEFAULT_MS"] = "60000";
    settings["Test/RECV_TIMEOUT_MS"] = "60000";
  }

  // Waits (60 s at most) until the host is inside the stalled part: the stall has begun and the
  // first part's file shows some of its bytes. True when it is.
  bool firstPartStarted() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (gateway->stallsBegun() == 1 && !readFile(runDir + "/work/inter1.tmp").empty()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // `update --to target`, interrupted (SIGINT) once it is inside the stalled part; it ends with 130.
  void interruptInsideTheStalledPart(const std::string& target) {
    writeIni();
    HostProcess host(runDir, {"update", "--to", target});
    ASSERT_TRUE(firstPartStarted());
    ASSERT_EQ(kill(host.pid(), SIGINT), 0);
    ASSERT_EQ(host.wait().status, 130);
  }

  // The publisher takes the directory above nginx's document root, since it writes the
  // configuration beside the served files.
  std::string serverPrefix() const { return std::filesystem::path(nginx.root()).parent_path().string(); }

  void writeIni() { writeFile(runDir + "/Ondravel.ini", iniText(settings)); }

  // Writes the ini anew before each run, so a change of the settings takes effect without a
  // further step. Tests that need another ini, or none, call runHost directly.
  HostResult ondravel(const std::vector<std::string>& arguments, const std::string& input = "") {
    writeIni();
    return runHost(runDir, arguments, input);
  }

  std::string state() const { return readFile(runDir + "/work/Kestrand.dat"); }

  // The sample published as a local source with its index, and the hosts' LOCAL_DIR set to it.
  std::string publishSampleLocally() {
    writeDepot(dir.sub("depot"), kSample);
    const std::string local = dir.sub("local");
    EXPECT_EQ(runPublisher({dir.sub("depot"), "--local", local, "--application", "App"}, dir.sub("publish.out")), 0)
        << readFile(dir.sub("publish.out"));
    settings["Config/LOCAL_DIR"] = local;
    return local;
  }

  TempDir dir;
  std::string runDir;
  std::map<std::string, std::string> settings;
  NginxServer nginx;
  std::unique_ptr<FaultGateway> gateway;
};

// The two initialisations: every value from Ondravel.ini, or the fifteen as options (the ini
// then holds only what the component reads from it in either case).
enum class Configuration { Ini, Options };

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter in
// messages.
void PrintTo(Configuration configuration, std::ostream* out) {
  *out << (configuration == Configuration::Ini ? "every value from the ini" : "the fifteen values as options");
}

// Runs its tests once per Configuration, each time with a fresh fixture.
class HostUpdate : public HostProgram, public ::testing::WithParamInterface<Configuration> {};

// Published as changes, each version's package stands on the one before it: every version up to the
// target is fetched (a whole tree would leave those before it out).
TEST_P(HostUpdate, StagesEveryVersionUpToTheTargetFromThePublishedServer) {
  serve(kSample, {"--changed-only"});
  std::vector<std::string> arguments = {"update", "--to", "1.2"};
  if (GetParam() == Configuration::Options) {
    for (const char* key :
         {"Config/EXTRACT", "Config/CIBLE", "Config/FLAG_FILE", "Config/EXTRACT_MODE", "Communication/URL_LANCEMENT",
          "Communication/NOM_NOTES", "Communication/MOT_DE_PASSE_NOTES", "Communication/NOM_APPLICATION",
          "Communication/LANGUE", "Communication/NUMERO_VERSION"}) {
      std::string option = std::string(key).substr(std::string(key).find('/') + 1);
      for (char& c : option) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      arguments.push_back("--" + option);
      arguments.push_back(settings[key]);
      settings.erase(key);
    }
  }
  const HostResult result = ondravel(arguments);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");

  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "app 1.2");
  EXPECT_EQ(readFile(runDir + "/target/data/notes.txt"), "notes");
  EXPECT_EQ(readFile(runDir + "/target/bin/tool.sh"), "#!/bin/sh\necho 1.1\n");
  EXPECT_TRUE(isExecutable(runDir + "/target/bin/tool.sh"));
  const std::string flag = "1.2|" + realPath(runDir + "/target") + "\n";
  EXPECT_EQ(readFile(runDir + "/work/MajDist.tmp"), flag);
  EXPECT_NE(result.out.find("Flag file " + runDir + "/work/MajDist.tmp: " + flag), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("result codes: 1 | 1 / 0"), std::string::npos) << result.out;
  // The outcome first, and the packages said to be unverified, once.
  EXPECT_LT(result.out.find("The update to 1.2 succeeded.\n"), result.out.find("result codes:")) << result.out;
  EXPECT_NE(result.out.find("\nPackages not verified (no [Security] PUBLIC_KEY)\n"), std::string::npos) << result.out;

  const std::vector<AccessEntry> log = nginx.waitForAccessLog(9);
  for (const char* version : {"1.1", "1.2"}) {
    EXPECT_EQ(countRequests(log, std::string("URLVersion?openagent&Langue=FR&nom=App&passwd=T44&version=") + version),
              1u);
    EXPECT_EQ(countRequests(log, "pkg/" + std::string(version) + "/"), 1u) << version;
    EXPECT_EQ(countRequests(
                  log, std::string("ConfirmeTelechargement?openagent&Langue=FR&nom=App&passwd=T44&version=") + version),
              1u);
  }
  EXPECT_EQ(countRequests(log, "URLVersion?openagent&Langue=FR&nom=App&passwd=T44&version=2.0"), 0u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/"), 0u);
  for (const AccessEntry& entry : log) EXPECT_EQ(entry.status, 200) << entry.requestLine;

  // Not a terminal: plain progress lines, one per change, never a bar.
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  EXPECT_EQ(result.out.find("\033["), std::string::npos);
  std::set<std::string> possible = {"preparing the run"};
  for (const char* version : {"1 of 2 (1.1)", "2 of 2 (1.2)"}) {
    possible.insert(std::string("version ") + version + ": starting");
    for (int step = 0; step <= 2; ++step)
      possible.insert(std::string("version ") + version + ": " + std::to_string(step) + " of 2 steps done");
  }
  std::vector<std::string> progress;
  for (const std::string& line : linesOf(result.out)) {
    if (line.rfind("version ", 0) == 0 || line.rfind("preparing", 0) == 0) progress.push_back(line);
  }
  ASSERT_FALSE(progress.empty()) << result.out;
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(possible.count(progress[i]), 1u) << progress[i];
    if (i > 0) {
      EXPECT_NE(progress[i], progress[i - 1]);
    }
  }
  EXPECT_EQ(progress.back(), "version 2 of 2 (1.2): 2 of 2 steps done");
}

// The lambda gives each instance a readable suffix in the test's name in place of its index.
INSTANTIATE_TEST_SUITE_P(BothInitialisations, HostUpdate, ::testing::Values(Configuration::Ini, Configuration::Options),
                         [](const auto& info) {
                           return info.param == Configuration::Ini ? "FromTheIni" : "FromOptions";
                         });

// A clipboard write (OSC 52), a screen clear and a cursor move, a CSI in its C1 form and a DEL:
// each shows as one '?', and nothing that reaches the terminal drives it.
TEST_F(HostProgram, ServerTextsArePrintedWithoutTheirControlCharacters) {
  // The description is split after \x9b because a hexadecimal escape takes in every hex digit that
  // follows, and the "31" would become part of it.
  serve({{"1.0", {{"app.txt", "app 1.0"}}, "", false, 0, ""},
         {"1.1",
          {{"app.txt", "app 1.1"}},
          "Safe\x1b]52;c;ZXZpbA==\x07 text\x1b[2J\x1b[1;1H done\xc2\x9b"
          "31m!\x7f end\n",
          false,
          0,
          ""}});
  const HostResult result = ondravel({"versions"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Safe? text?? done?!? end"), std::string::npos) << result.out;
  // The pair c2 9b is the UTF-8 form of U+009B, which a terminal may take for the start of a
  // sequence just like ESC [.
  for (const char* control : {"\x1b", "\x07", "\x7f", "\xc2\x9b"})
    EXPECT_EQ(result.out.find(control), std::string::npos) << result.out;
}

// A working directory that another process holds: the host says which, in one line.
TEST_F(HostProgram, AWorkingDirectoryHeldByAnotherProcessIsNamedInOneLine) {
  serve(kSample);
  // The host has not run yet, so the directory that holds the lock file must be made here.
  std::filesystem::create_directories(runDir + "/work");
  int64_t holder = 0;
  // The test process itself is the other holder, for as long as this variable lives; that is why
  // the message must name getpid().
  const auto lock = platform::FileLock::acquire(runDir + "/work/.ondravel.lock", holder);
  ASSERT_TRUE(lock);
  const HostResult result = ondravel({"versions"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(linesOf(result.err), std::vector<std::string>{"ondravel: cannot initialise the component: another process "
                                                          "(pid " +
                                                          std::to_string(::getpid()) + ") works in " + runDir +
                                                          "/work: one process per working directory"});
}

// A part the server no longer has: the failure comes first, in one line that sends the user to
// the publication (the log names the part's URL), then the codes.
TEST_F(HostProgram, AFailedUpdateSaysWhatFailedBeforeTheCodes) {
  serve(kSample);
  std::vector<std::string> parts;
  for (const auto& entry : std::filesystem::directory_iterator(nginx.root() + "/updates/pkg/1.2"))
    if (entry.is_regular_file()) parts.push_back(entry.path().filename().string());
  ASSERT_FALSE(parts.empty());
  std::filesystem::remove(nginx.root() + "/updates/pkg/1.2/" + parts.front());
  writeIni();
  const HostResult result = runOnTerminal(runDir, {"update", "--to", "1.2"});
  EXPECT_EQ(result.status, 1) << result.out;
  const size_t failure = result.out.find(
      "ondravel: the update to 1.2 failed: the server answered with an HTTP error: the server lacks the file list or "
      "a file of a version it offers (HTTP 404; the log names the URL): publish that version again");
  ASSERT_NE(failure, std::string::npos) << result.out;
  EXPECT_LT(failure, result.out.find("result codes: 1 | -10001 / 404")) << result.out;
  EXPECT_EQ(result.out.find("check URL_LANCEMENT and NUMERO_VERSION"), std::string::npos) << result.out;
  EXPECT_NE(readFile(runDir + "/Ondravel.log")
                .find("Erreur requête échouée (statut HTTP 404) : " + nginx.url("/updates/pkg/1.2/" + parts.front())),
            std::string::npos);
}

TEST_F(HostProgram, TheProgressIsABarOnATerminal) {
  serve(kSample);
  writeIni();
  const HostResult result = runOnTerminal(runDir, {"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("\033[K"), std::string::npos) << result.out;
  // Redrawn in place: "\r", the version k of n with its name, the bar and the percentage.
  const std::string last = "\rversion 3 of 3 (2.0): 2 of 2 steps done [";
  // The search runs from the end, because the bar was redrawn many times and only its final state
  // is checked.
  const size_t bar = result.out.rfind(last);
  ASSERT_NE(bar, std::string::npos) << result.out;
  // Skips the run of '#' after the bracket. The next characters must be the closing bracket and
  // 100%, so a gap in a finished bar would fail here.
  const size_t filled = result.out.find_first_not_of('#', bar + last.size());
  EXPECT_GT(filled, bar + last.size());
  EXPECT_EQ(result.out.compare(filled, 6, "] 100%"), 0) << result.out.substr(bar);
  // A progress line that starts after a newline would be the plain form meant for files.
  EXPECT_EQ(result.out.find("\nversion 1 of 3 (1.1):"), std::string::npos) << result.out;
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "app 2.0");
}

TEST_F(HostProgram, CtrlCGivesUpThePartInTransferAndTheNextUpdateResumesAtIt) {
  const std::string big = randomBytes(96u << 10);
  // The first part (40 KiB) stalls, so the interrupt certainly arrives while it downloads; two more
  // parts follow.
  serve({{"1.0", {{"app.txt", "1.0"}}, "", false, 0, ""},
         {"2.0", {{"big.bin", big}, {"app.txt", "2.0"}}, "", false, 0, "40K 28K"}});
  const std::string partLine1 = "pkg/2.0/2.0.zip.001", partLine2 = "pkg/2.0/2.0.zip.002";
  stallPart(partLine1);
  writeIni();
  {
    HostProcess host(runDir, {"update", "--to", "2.0"});
    ASSERT_TRUE(firstPartStarted());
    ASSERT_EQ(kill(host.pid(), SIGINT), 0);
    const HostResult stopped = host.wait();
    EXPECT_EQ(stopped.status, 130) << stopped.out << stopped.err;
    EXPECT_NE(stopped.out.find("Stop requested"), std::string::npos) << stopped.out;
    EXPECT_NE(stopped.out.find("`ondravel update --to 2.0` resumes it"), std::string::npos) << stopped.out;
    // The summary says first that the run was stopped, then the codes.
    EXPECT_LT(stopped.out.find("The download was stopped"), stopped.out.find("result codes:")) << stopped.out;
    // The first part was in transfer when the host looked: started, not done.
    EXPECT_NE(stopped.out.find("version 1 of 1 (2.0): 0 of 4 steps done\n"), std::string::npos) << stopped.out;
    EXPECT_EQ(stopped.out.find("4 of 4 steps done"), std::string::npos) << stopped.out;
  }
  EXPECT_NE(state().find("FERMETURE=PARTIELLE\n"), std::string::npos) << state();
  // The part in transfer was given up, not finished: the state names it, and its file stays.
  EXPECT_NE(state().find("FICHIER_EN_COURS=" + partLine1 + "\n"), std::string::npos) << state();
  EXPECT_TRUE(fileExists(runDir + "/work/inter1.tmp"));
  EXPECT_FALSE(fileExists(runDir + "/work/inter2_0.zip"));
  const std::vector<AccessEntry> first = nginx.waitForAccessLog(5);
  EXPECT_EQ(countRequests(first, partLine1), 1u);
  EXPECT_EQ(countRequests(first, partLine2), 0u);
  EXPECT_FALSE(fileExists(runDir + "/target/big.bin"));

  const HostResult resumed = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(first.size() + 8);
  EXPECT_EQ(countRequests(log, partLine1, first.size()), 1u);
  EXPECT_EQ(countRequests(log, partLine2, first.size()), 1u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/2.0.zip.003", first.size()), 1u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/", first.size()), 3u);
  EXPECT_TRUE(readFile(runDir + "/target/big.bin") == big);
  EXPECT_NE(state().find("FERMETURE=FIN_OK\n"), std::string::npos) << state();
}

// Each redraw of the bar on a terminal of 40 columns, without its control sequences.
std::vector<std::string> barsOf(const std::string& terminal) {
  // A redraw is a carriage return, the text and the sequence that clears the rest of the line;
  // what stands between the two is the bar.
  std::vector<std::string> bars;
  for (size_t start = terminal.find('\r'); start != std::string::npos; start = terminal.find('\r', start + 1)) {
    const size_t end = terminal.find("\033[K", start);
    // Leaves out a bare clearing of the line, which has no text, and a carriage return followed by
    // a newline before the next clearing. The latter comes from the terminal, which turns each
    // "\n" into "\r\n".
    if (end != std::string::npos && end > start + 1 && terminal.find('\n', start) > end)
      bars.push_back(terminal.substr(start + 1, end - start - 1));
  }
  return bars;
}

TEST_F(HostProgram, OnANarrowTerminalTheBarFitsAndTheTraceStaysOffIt) {
  // A long name, and 7z packages whose unpacking prints the engine's trace on standard output.
  const std::string name = "2.0-release-candidate-long";
  // Sent slowly (a second's worth at once, then 8 KiB/s), so that the host sees the first part in transfer.
  serve({{"1.0", {{"app.txt", "1.0"}}, "", false, 0, ""},
         {name,
          {{"app.txt", "2.0"}, {"doc/readme.txt", "lisez-moi"}, {"data.bin", randomBytes(24u << 10)}},
          "",
          false,
          0,
          "10K"}},
        {"--format", "7z", "--rate-limit", "8k"});
  // The host must unpack the same format that the publisher was told to write.
  settings["Config/EXTRACT_MODE"] = "7z";
  writeIni();
  const HostResult result = runOnTerminal(runDir, {"update", "--to", name}, "", "", 40);
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(readFile(runDir + "/target/doc/readme.txt"), "lisez-moi");
  const std::vector<std::string> bars = barsOf(result.out);
  ASSERT_FALSE(bars.empty()) << result.out;
  for (const std::string& bar : bars) {
    // 39 is the width less one: the last column stays free, so the terminal has no reason to wrap
    // and the carriage return still reaches the start of the bar.
    EXPECT_LE(bar.size(), 39u) << bar;
    if (bar.empty()) continue;  // a note's clearing of the line
    EXPECT_EQ(bar.find("Extracting"), std::string::npos) << bar;
    EXPECT_NE(bar.find("%"), std::string::npos) << bar;
  }
  // The name gives way first: shortened while it fits ("starting"), gone when the figures need its room.
  for (const std::string& bar : bars) {
    // A name that is shown at all must be in its shortened form, since the full one would not fit
    // in 40 columns.
    if (bar.find('(') != std::string::npos) {
      EXPECT_NE(bar.find("(2.0-...)"), std::string::npos) << bar;
    }
  }
  // The text up to "done" takes 33 characters and the padded percentage 5, so both this line and
  // the one at 100% have 38, and the name has no room left.
  EXPECT_NE(std::find(bars.begin(), bars.end(), "version 1 of 1: 0 of 3 steps done   0%"), bars.end()) << result.out;
  EXPECT_EQ(bars.back(), "version 1 of 1: 3 of 3 steps done 100%") << result.out;
  // The trace comes through, each entry on a line of its own.
  for (const char* entry : {"Extracting  app.txt", "Extracting  doc/readme.txt"}) {
    const size_t at = result.out.find(entry);
    ASSERT_NE(at, std::string::npos) << result.out;
    // The clearing sequence has four characters, the carriage return, ESC, '[' and 'K'; it must
    // stand directly before the entry, so the bar is wiped first.
    EXPECT_EQ(result.out.compare(at - 4, 4, "\r\033[K"), 0) << result.out.substr(at - 10, 30);
  }
}

// One wrong command line, with a part of the message it must produce; the name identifies the case
// when it fails.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* explanation;
};

TEST_F(HostProgram, AWrongCommandLineExitsWith2AndSaysWhatWasWrong) {
  writeIni();
  const std::vector<UsageCase> cases = {
      {"no command", {}, "no command given (commands: info, versions, update, scramble, apply, rollback)"},
      {"unknown command", {"updat", "--to", "1.1"}, "unknown command 'updat' (commands: info, versions"},
      {"unknown option", {"update", "--to", "1.1", "--forse"}, "unknown option '--forse'"},
      {"unknown option before the command", {"--libary", "x.so", "info"}, "unknown option '--libary'"},
      {"--to without its value", {"update", "--to"}, "--to"},
      {"extra argument", {"versions", "1.1"}, "unexpected argument '1.1'"},
  };
  for (const UsageCase& c : cases) {
    const HostResult result = runHost(runDir, c.arguments);
    EXPECT_EQ(result.status, 2) << c.name << ": " << result.err;
    const std::vector<std::string> lines = linesOf(result.err);
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << result.err;
    EXPECT_EQ(lines[0].rfind("ondravel: ", 0), 0u) << c.name << ": " << lines[0];
    EXPECT_NE(lines[0].find(c.explanation), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_EQ(result.out, "") << c.name;
  }
  const HostResult help = runHost(runDir, {"update", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--to"), std::string::npos) << help.out;
}

// Each command's help lists the options that every command takes, which go before or after it.
TEST_F(HostProgram, EachCommandsHelpListsTheGlobalOptions) {
  writeIni();
  for (const char* command : {"info", "versions", "update", "scramble"}) {
    const HostResult help = runHost(runDir, {command, "--help"});
    EXPECT_EQ(help.status, 0) << command << ": " << help.err;
    const size_t global = help.out.find("Global options (before or after the command):\n");
    ASSERT_NE(global, std::string::npos) << command << ": " << help.out;
    for (const char* option : {"--library PATH", "--ini PATH", "--version", "--extract TEXT", "--url-lancement TEXT",
                               "--local-filename TEXT"})
      EXPECT_NE(help.out.find(option, global), std::string::npos) << command << ": " << option << "\n" << help.out;
  }
}

TEST_F(HostProgram, VersionPrintsTheProgramsVersion) {
  writeIni();
  const HostResult result = runHost(runDir, {"--version"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = linesOf(result.out);
  ASSERT_EQ(lines.size(), 1u) << result.out;
  EXPECT_EQ(lines[0].rfind("ondravel ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find_first_of("0123456789"), std::string::npos) << lines[0];
}

TEST_F(HostProgram, UpdateWithoutATargetReachesTheNewestOfferedVersion) {
  serve(kSample);
  const HostResult result = ondravel({"update"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Updating from 1.0 to 2.0: 1.1, 1.2, 2.0\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("The update to 2.0 succeeded.\n"), std::string::npos) << result.out;
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "app 2.0");

  // At the newest, nothing is offered: up to date, and nothing downloaded.
  settings["Communication/NUMERO_VERSION"] = "2.0";
  const size_t before = nginx.accessLog().size();
  const HostResult again = ondravel({"update"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("The installation is up to date: nothing is offered after 2.0 (NUMERO_VERSION).\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(countRequests(nginx.accessLog(), "pkg/", before), 0u);
}

// On a slow link the bar goes by bytes: how many of how many, their rate and the time left, the
// percentage by bytes while the version's parts arrive. The bytes are those of the whole package,
// in one part or in several (the sizes of the release index the component keeps).
struct ByteBar {
  const char* name;
  std::string split;     // the package's leading parts, "" for one part
  std::string steps;     // the steps the bar with a rate shows; "" when they depend on the part
  std::string allSteps;  // the steps of the version, all done
};

void PrintTo(const ByteBar& bar, std::ostream* out) { *out << bar.name; }

class HostByteBar : public HostProgram, public ::testing::WithParamInterface<ByteBar> {};

// "40.2 KiB": the size as the bar writes it.
std::string kibText(size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  return text;
}

TEST_P(HostByteBar, OnASlowLinkTheBarShowsTheBytesTheirRateAndTheTimeLeft) {
  serve({{"1.0", {{"app.txt", "1.0"}}, "", false, 0, ""},
         {"2.0", {{"app.txt", "2.0"}, {"data.bin", randomBytes(40u << 10)}}, "", false, 0, GetParam().split}},
        {"--rate-limit", "8k"});
  writeIni();
  const HostResult result = runOnTerminal(runDir, {"update", "--to", "2.0"}, "", "", 160);
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(readFile(runDir + "/target/data.bin").size() == (40u << 10));
  const std::vector<std::string> bars = barsOf(result.out);
  const auto withRate = std::find_if(bars.begin(), bars.end(), [](const std::string& bar) {
    return bar.find("/s, ") != std::string::npos && bar.find(" left [") != std::string::npos;
  });
  ASSERT_NE(withRate, bars.end()) << result.out;
  // "version 1 of 1 (2.0): 0 of 2 steps done, 20.0 KiB of 40.2 KiB, 8.0 KiB/s, 3 s left [####----]  49%"
  const std::string& bar = *withRate;
  EXPECT_EQ(bar.rfind("version 1 of 1 (2.0): " + GetParam().steps, 0), 0u) << bar;
  EXPECT_NE(bar.find(" steps done, "), std::string::npos) << bar;
  const std::string package = readFile(runDir + "/work/MajListe/inter2_0.zip");
  EXPECT_NE(bar.find(" of " + kibText(package.size()) + ", "), std::string::npos) << package.size() << ": " << bar;
  EXPECT_NE(bar.find("B/s, "), std::string::npos) << bar;
  EXPECT_LE(bar.size(), 159u) << bar;
  // The percentage is the bytes': between the two ends while the parts arrive.
  const int percent = std::atoi(bar.substr(bar.rfind(' ') + 1).c_str());
  EXPECT_GT(percent, 0) << bar;
  EXPECT_LT(percent, 100) << bar;
  EXPECT_EQ(bars.back(), "version 1 of 1 (2.0): " + GetParam().allSteps + " [" + std::string(40, '#') + "] 100%")
      << result.out;
}

INSTANTIATE_TEST_SUITE_P(Packages, HostByteBar,
                         ::testing::Values(ByteBar{"one_part", "", "0 of 2 steps done", "2 of 2 steps done"},
                                           ByteBar{"three_parts", "16K 16K", "", "4 of 4 steps done"}),
                         [](const ::testing::TestParamInfo<ByteBar>& info) { return std::string(info.param.name); });

TEST_F(HostProgram, UpdatingToTheCurrentVersionSaysItIsUpToDate) {
  serve(kSample);
  const HostResult result = ondravel({"update", "--to", "1.0"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(linesOf(result.out),
            std::vector<std::string>{"The installation is up to date: 1.0 is the current version (NUMERO_VERSION)."});
  // No request at all: the answer follows from comparing --to with the current version in the
  // settings. The log is read without waiting, as no entry is expected.
  EXPECT_TRUE(nginx.accessLog().empty());
  EXPECT_FALSE(fileExists(runDir + "/target/app.txt"));
}

// A republication while a host downloads: the host finishes the package it started with the parts
// of the publication it started from; the next update gets the new one.
TEST_F(HostProgram, ARepublicationDuringADownloadLetsItFinishWithTheTreeItStarted) {
  const std::string before = randomBytes(96u << 10);
  serve({{"1.0", {{"app.txt", "1.0"}}, "", false, 0, ""},
         {"2.0", {{"big.bin", before}, {"app.txt", "2.0"}}, "", false, 0, "40K 28K"}});
  // The first part stalls until the republication is made.
  stallPart("pkg/2.0/2.0.zip.001");
  writeIni();
  {
    HostProcess host(runDir, {"update", "--to", "2.0"});
    ASSERT_TRUE(firstPartStarted());
    std::filesystem::remove_all(dir.sub("depot"));
    writeDepot(dir.sub("depot"),
               {{"1.0", {{"app.txt", "1.0"}}, "", false, 0, ""},
                {"2.0", {{"big.bin", std::string(50u << 10, 'n')}, {"app.txt", "2.0 bis"}}, "", false, 0, "20K"},
                {"2.1", {{"app.txt", "2.1"}}, "", false, 0, ""}});
    publish();
    gateway->releaseStalls();
    const HostResult finished = host.wait();
    ASSERT_EQ(finished.status, 0) << finished.out << finished.err;
  }
  EXPECT_TRUE(readFile(runDir + "/target/big.bin") == before);
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "2.0");
  const std::vector<AccessEntry> first = nginx.waitForAccessLog(7);
  for (const AccessEntry& entry : first) EXPECT_EQ(entry.status, 200) << entry.requestLine;
  for (size_t part = 1; part <= 3; ++part)
    EXPECT_EQ(countRequests(first, "pkg/2.0/2.0.zip.00" + std::to_string(part)), 1u) << part;

  // The next update reaches the new version (2.0 comes from the package the host stored).
  const HostResult next = ondravel({"update", "--to", "2.1"});
  ASSERT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "2.1");
  EXPECT_EQ(countRequests(nginx.waitForAccessLog(first.size() + 6), "pkg/2.1/2.1.zip.001", first.size()), 1u);
}

// A host stopped in the middle of a version resumes after a republication that left that version's
// package as it was: the same parts, the one where it stopped asked for its rest under the validator
// it had, which the republication kept (the part's file is the same).
// Published as changes, so that 2.1 stands on 2.0 and the run goes through 2.0.
TEST_F(HostProgram, AStoppedDownloadResumesAcrossARepublication) {
  const std::string big = randomBytes(96u << 10);
  serve({{"1.0", {{"app.txt", "1.0"}}, "", false, 0, ""},
         {"2.0", {{"big.bin", big}, {"app.txt", "2.0"}}, "", false, 0, "40K 28K"}},
        {"--changed-only"});
  stallPart("pkg/2.0/2.0.zip.001");
  ASSERT_NO_FATAL_FAILURE(interruptInsideTheStalledPart("2.0"));
  // A new version is added beside the depot's others, which stay as they were.
  writeDepot(dir.sub("depot2"), {{"2.1", {{"big.bin", big}, {"app.txt", "2.1"}}, "", false, 0, ""}});
  std::filesystem::rename(dir.sub("depot2/2.1"), dir.sub("depot/2.1"));
  writeFile(dir.sub("depot/versions.txt"), "1.0\n2.0\n2.1\n");
  publish({"--changed-only"});
  const size_t before = nginx.waitForAccessLog(5).size();

  const HostResult resumed = ondravel({"update", "--to", "2.1"});
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(before + 10);
  ASSERT_EQ(countRequests(log, "pkg/2.0/2.0.zip.001", before), 1u);
  for (size_t i = before; i < log.size(); ++i) {
    if (log[i].requestLine.rfind("GET /updates/pkg/2.0/2.0.zip.001", 0) != 0) continue;
    EXPECT_EQ(log[i].status, 206) << log[i].requestLine;
    EXPECT_EQ(log[i].range.rfind("bytes=", 0), 0u) << log[i].range;
    EXPECT_LT(log[i].bodyBytesSent, 40 << 10);
  }
  EXPECT_EQ(countRequests(log, "pkg/2.0/2.0.zip.002", before), 1u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/2.0.zip.003", before), 1u);
  EXPECT_TRUE(readFile(runDir + "/target/big.bin") == big);
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "2.1");
}

// Every entry below a directory, relative path -> its kind, permission bits and content, links
// not followed; the component's marks and record left out.
std::map<std::string, std::string> entriesWithModes(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative == kTargetMark || relative == kStagedRecord || relative == kApplicationMark) continue;
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    const std::string mode = std::to_string(st.st_mode & 0777);
    entries[relative] = S_ISDIR(st.st_mode) ? "dir " + mode : "file " + mode + " " + readFile(entry.path().string());
  }
  return entries;
}

// What the host's directory at 1.0 becomes from the staged tree, as the record says: the staged
// tree itself for a whole tree; for changes, the directory without each removed entry, then the
// staged tree laid over it.
std::map<std::string, std::string> installedFrom(const std::string& installed, const std::string& target) {
  const std::vector<std::string> record = linesOf(readFile(target + "/" + kStagedRecord));
  if (record.size() < 3 || record[2] == "form whole") return entriesWithModes(target);
  std::map<std::string, std::string> tree = entriesWithModes(installed);
  for (size_t i = 3; i < record.size(); ++i) {
    const std::string removed = record[i].substr(std::string("remove ").size());
    for (auto it = tree.begin(); it != tree.end();)
      it = it->first == removed || it->first.rfind(removed + "/", 0) == 0 ? tree.erase(it) : std::next(it);
  }
  for (const auto& [path, entry] : entriesWithModes(target)) tree[path] = entry;
  return tree;
}

// 1.1 adds and removes files of 1.0, 2.0 removes a folder and a file that 1.1 added, drops an
// execute bit and adds an executable.
const std::vector<DepotVersion> kTrees = {
    {"1.0",
     {{"a.txt", "a 1.0"}, {"old.txt", "old"}, {"sub/c.txt", "c"}, {"bin/run*", "#!/bin/sh\n"}, {"gone/deep/x", "x"}},
     "",
     false,
     0,
     ""},
    {"1.1",
     {{"a.txt", "a 1.1"},
      {"sub/c.txt", "c"},
      {"bin/run*", "#!/bin/sh\n"},
      {"gone/deep/x", "x"},
      {"tmp.txt", "tmp"},
      {"new.txt", "new"}},
     "",
     false,
     0,
     ""},
    {"2.0",
     {{"a.txt", "a 2.0"}, {"sub/c.txt", "c"}, {"bin/run", "#!/bin/sh\n"}, {"new.txt", "new"}, {"lib/tool*", "tool"}},
     "",
     false,
     0,
     ""}};

struct TreeCase {
  const char* label;
  bool local;        // the local source instead of the server
  bool changedOnly;  // published with --changed-only
  const char* form;  // the record's form line
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.label; }

class TargetTree : public HostProgram, public ::testing::WithParamInterface<TreeCase> {};

// A host at 1.0 that updates to 2.0 gets exactly the tree of 2.0, byte for byte and mode for mode,
// its removed files gone, whether the packages are whole trees or changes, from either source.
TEST_P(TargetTree, AnUpdateFromOneToTwoGivesExactlyTheTreeOfTwo) {
  const TreeCase& c = GetParam();
  const std::vector<std::string> options =
      c.changedOnly ? std::vector<std::string>{"--changed-only"} : std::vector<std::string>{};
  serve(kTrees, options);
  if (c.local) {
    std::vector<std::string> arguments = {dir.sub("depot"), "--local", dir.sub("local"), "--application", "App"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(runPublisher(arguments, dir.sub("local.out")), 0) << readFile(dir.sub("local.out"));
    settings["Config/LOCAL_DIR"] = dir.sub("local");
  }
  const HostResult result = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string record = readFile(runDir + "/target/" + kStagedRecord);
  EXPECT_EQ(linesOf(record)[2], c.form) << record;
  EXPECT_EQ(installedFrom(dir.sub("depot/1.0/files"), runDir + "/target"), entriesWithModes(dir.sub("depot/2.0/files")))
      << record;
  EXPECT_EQ(readFile(runDir + "/work/MajDist.tmp"), "2.0|" + realPath(runDir + "/target") + "\n");

  // And the apply step makes the application's directory, at 1.0, exactly that tree.
  std::filesystem::copy(dir.sub("depot/1.0/files"), runDir + "/app", std::filesystem::copy_options::recursive);
  writeFile(runDir + "/app/" + kApplicationMark, "");
  const HostResult applied = runHost(runDir, {"apply", "--to", "app"});
  ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
  EXPECT_EQ(entriesWithModes(runDir + "/app"), entriesWithModes(dir.sub("depot/2.0/files")));
}

INSTANTIATE_TEST_SUITE_P(BothForms, TargetTree,
                         ::testing::Values(TreeCase{"WholeTreesFromTheServer", false, false, "form whole"},
                                           TreeCase{"ChangesFromTheServer", false, true, "form changes"},
                                           TreeCase{"WholeTreesFromTheLocalSource", true, false, "form whole"},
                                           TreeCase{"ChangesFromTheLocalSource", true, true, "form changes"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Changes remove, below the target, what an earlier version of the run staged; the record names
// every removal of the run, for the host's own directory.
TEST_F(HostProgram, ChangesRemoveWhatTheyRemoveAndTheRecordNamesIt) {
  serve(kTrees, {"--changed-only"});
  const HostResult result = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_FALSE(fileExists(runDir + "/target/tmp.txt"));
  EXPECT_EQ(readFile(runDir + "/target/new.txt"), "new");
  EXPECT_EQ(readFile(runDir + "/target/" + kStagedRecord),
            "ondravel-staged 1\nversion 2.0\nform changes\nremove old.txt\nremove gone\nremove tmp.txt\n");
}

// The versions before a whole tree are neither downloaded nor confirmed, unless one of them is
// blocking: it is staged, and the run stops there.
TEST_F(HostProgram, TheVersionsBeforeAWholeTreeAreNotFetched) {
  serve(kTrees);
  const HostResult result = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(7);
  const std::string confirmation = "ConfirmeTelechargement?openagent&Langue=FR&nom=App&passwd=T44&version=";
  EXPECT_EQ(countRequests(log, "URLVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.1"), 0u);
  EXPECT_EQ(countRequests(log, "pkg/1.1/"), 0u);
  EXPECT_EQ(countRequests(log, confirmation + "1.1"), 0u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/"), 1u);
  EXPECT_EQ(countRequests(log, confirmation + "2.0"), 1u);
  EXPECT_EQ(entriesWithModes(runDir + "/target"), entriesWithModes(dir.sub("depot/2.0/files")));
  EXPECT_NE(readFile(runDir + "/Ondravel.log")
                .find("Versions ni téléchargées ni confirmées avant l'arborescence complète 2.0 : 1.1"),
            std::string::npos);
}

// A server without a release index says nothing of its packages' forms: every version is fetched
// and laid over the one before it, as before, and no record is written.
TEST_F(HostProgram, WithoutAnIndexEveryVersionIsLaidOverTheOneBefore) {
  serve(kTrees);
  UpdateServer::withdrawIndex(nginx);
  const HostResult result = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(8);
  EXPECT_EQ(countRequests(log, "pkg/1.1/"), 1u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/"), 1u);
  std::map<std::string, std::string> laidOver = entriesWithModes(dir.sub("depot/1.1/files"));
  for (const auto& [path, entry] : entriesWithModes(dir.sub("depot/2.0/files"))) laidOver[path] = entry;
  EXPECT_EQ(entriesWithModes(runDir + "/target"), laidOver);
  EXPECT_FALSE(fileExists(runDir + "/target/" + kStagedRecord));
}

// A host stopped inside 1.1 later updates to 2.0, a whole tree: 1.1 is not resumed, nor asked for
// again, the working directory is purged as for a run of other versions, and the run ends clean.
TEST_F(HostProgram, AVersionStoppedInTheMiddleIsNotResumedOnceAWholeTreeFollowsIt) {
  std::vector<DepotVersion> trees = kTrees;
  trees[1].files["big.bin"] = randomBytes(96u << 10);
  trees[1].split = "40K 28K";
  serve(trees);
  stallPart("pkg/1.1/1.1.zip.001");
  ASSERT_NO_FATAL_FAILURE(interruptInsideTheStalledPart("1.1"));
  EXPECT_NE(state().find("CURRENT_VERSION=1.1\n"), std::string::npos) << state();
  const size_t before = nginx.waitForAccessLog(4).size();

  const HostResult result = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(before + 6);
  EXPECT_EQ(countRequests(log, "pkg/1.1/", before), 0u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/", before), 1u);
  EXPECT_FALSE(fileExists(runDir + "/work/inter1.tmp"));
  EXPECT_NE(state().find("FERMETURE=FIN_OK\n"), std::string::npos) << state();
  EXPECT_NE(state().find("CURRENT_VERSION=\n"), std::string::npos) << state();
  EXPECT_EQ(entriesWithModes(runDir + "/target"), entriesWithModes(dir.sub("depot/2.0/files")));
}

TEST_F(HostProgram, ABlockingVersionBeforeAWholeTreeIsStaged) {
  std::vector<DepotVersion> trees = kTrees;
  trees[1].blocking = true;
  serve(trees);
  const HostResult result = ondravel({"update", "--to", "2.0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(7);
  EXPECT_EQ(countRequests(log, "pkg/1.1/"), 1u);
  EXPECT_EQ(countRequests(log, "ConfirmeTelechargement?openagent&Langue=FR&nom=App&passwd=T44&version=1.1"), 1u);
  EXPECT_EQ(countRequests(log, "pkg/2.0/"), 0u);
  EXPECT_EQ(entriesWithModes(runDir + "/target"), entriesWithModes(dir.sub("depot/1.1/files")));
}

TEST_F(HostProgram, AScrambledPasswordAuthenticatesThroughTheProxy) {
  if (!TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
  serve(kSample);
  TinyProxyServer proxy("visitor", "pr0xy-Pass");
  settings["Config/SCRAMBLE_KEY"] = "K";
  // The password is read from standard input, and the only thing printed is its scrambled form,
  // ready for the ini.
  const HostResult scrambled = ondravel({"scramble"}, "pr0xy-Pass\n");
  ASSERT_EQ(scrambled.status, 0) << scrambled.err;
  const std::vector<std::string> lines = linesOf(scrambled.out);
  ASSERT_EQ(lines.size(), 1u) << scrambled.out;
  // Scrambling with another key gives another text, so a difference shows that SCRAMBLE_KEY took
  // part.
  EXPECT_NE(lines[0], CPassword("7").encodePassword("pr0xy-Pass"));  // the ini's key was used

  settings["Proxy/PROXY"] = proxy.address();
  settings["Proxy/USER_PROXY"] = "visitor";
  settings["Proxy/PSWD_PROXY"] = lines[0];
  const HostResult through = ondravel({"versions"});
  EXPECT_EQ(through.status, 0) << through.out << through.err;
  // Three are offered after 1.0: 1.1, 1.2 and 2.0. Seeing the list means that the proxy accepted
  // the password restored from its scrambled form.
  EXPECT_NE(through.out.find("Versions offered after 1.0: 3"), std::string::npos) << through.out;

  // Scrambled with another key, the same password is refused by the proxy.
  settings["Proxy/PSWD_PROXY"] = CPassword("7").encodePassword("pr0xy-Pass");
  // The ini still holds the key "K", so a text scrambled with "7" does not give the proxy the
  // right password.
  const HostResult refused = ondravel({"versions"});
  EXPECT_EQ(refused.status, 1);
  // tinyproxy answers wrong credentials with 401 and missing ones with 407.
  EXPECT_NE(refused.err.find("PSWD_PROXY"), std::string::npos) << refused.err;
}

TEST_F(HostProgram, OnATerminalThePasswordIsReadWithoutEcho) {
  settings["Config/SCRAMBLE_KEY"] = "3";
  writeIni();
  // The password is typed only once the prompt shows. Typed at the start, it could reach the
  // terminal while echo was still on.
  const HostResult result = runOnTerminal(runDir, {"scramble"}, "s3cret-word\n", "Proxy password: ");
  EXPECT_EQ(result.status, 0) << result.out;
  // The output holds what the terminal itself echoed as well as what the host wrote, so an echo
  // left on would be found here.
  EXPECT_EQ(result.out.find("s3cret-word"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(CPassword("3").encodePassword("s3cret-word")), std::string::npos) << result.out;
}

// One wrong setting or argument, applied to settings that otherwise work, with a part of the
// message expected for it.
struct WrongInput {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> changes;  // "" as value: the key removed
  const char* explanation;
};

TEST_F(HostProgram, WrongInputGivesOneLineAndAFailureStatus) {
  serve(kSample);
  const std::string closed = "http://" + loopbackAddress(closedLoopbackPort()) + "/updates";
  const std::vector<WrongInput> cases = {
      {"missing value", {"versions"}, {{"Config/CIBLE", ""}}, "no value for CIBLE, the target directory"},
      {"missing ini file",
       {"--ini", dir.sub("nowhere/Ondravel.ini"), "versions"},
       {},
       "cannot read the configuration file"},
      {"ini of another name", {"--ini", dir.sub("other.ini"), "versions"}, {}, "reads a file named Ondravel.ini"},
      {"unknown version",
       {"update", "--to", "9.9"},
       {},
       "version 9.9 is not offered after 1.0 (offered: 1.1, 1.2, 2.0)"},
      {"unreachable server",
       {"versions"},
       {{"Communication/URL_LANCEMENT", closed}},
       "the server refused the connection"},
      {"wrong password", {"update", "--to", "1.1"}, {{"Communication/MOT_DE_PASSE_NOTES", "wrong"}}, "HTTP 401"},
      {"wrong application", {"versions"}, {{"Communication/NOM_APPLICATION", "Other"}}, "HTTP 403"},
      {"malformed public key",
       {"versions"},
       {{"Security/PUBLIC_KEY", "RWnot-a-key"}},
       "cannot initialise the component: the public key is refused: [Security] PUBLIC_KEY in "},
      {"unreadable public key file",
       {"update", "--to", "1.1"},
       {{"Security/PUBLIC_KEY_FILE", "absent.pub"}},
       "the public key is refused: [Security] PUBLIC_KEY_FILE in "},
      {"unknown current version", {"versions"}, {{"Communication/NUMERO_VERSION", "0.9"}}, "HTTP 404"},
      {"missing component", {"--library", dir.sub("none.so"), "info"}, {}, "cannot load the component"},
  };
  const std::map<std::string, std::string> base = settings;
  for (const WrongInput& input : cases) {
    settings = base;
    for (const auto& [key, value] : input.changes) {
      if (value.empty())
        settings.erase(key);
      else
        settings[key] = value;
    }
    const HostResult result = ondravel(input.arguments);
    EXPECT_EQ(result.status, 1) << input.name << ": " << result.out << result.err;
    const std::vector<std::string> lines = linesOf(result.err);
    ASSERT_EQ(lines.size(), 1u) << input.name << ": " << result.err;
    EXPECT_EQ(lines[0].rfind("ondravel: ", 0), 0u) << input.name << ": " << lines[0];
    EXPECT_NE(lines[0].find(input.explanation), std::string::npos) << input.name << ": " << lines[0];
    EXPECT_FALSE(fileExists(runDir + "/target/app.txt")) << input.name;
  }
  std::remove((runDir + "/Ondravel.ini").c_str());
  const HostResult noIni = runHost(runDir, {"versions"});
  EXPECT_EQ(noIni.status, 1);
  EXPECT_EQ(linesOf(noIni.err), std::vector<std::string>{"ondravel: no Ondravel.ini in the current directory "
                                                         "(give --ini PATH or the settings as options)"});
}

TEST_F(HostProgram, InfoNamesTheVersionTheLogAndTheConfigurationOfTheIniInUse) {
  writeIni();
  // Started elsewhere: the host works from the ini's directory, where the log then goes.
  const HostResult result = runHost(dir.path(), {"--ini", runDir + "/Ondravel.ini", "info"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Built from the version macros of the build, in the same form of four numbers that the
  // component reports.
  const std::string version = std::to_string(ONDRAVEL_VERSION_MAJOR) + ", " + std::to_string(ONDRAVEL_VERSION_MINOR) +
                              ", " + std::to_string(ONDRAVEL_VERSION_PATCH) + ", " +
                              std::to_string(ONDRAVEL_VERSION_TWEAK);
  EXPECT_NE(result.out.find("Ondravel component " + version + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("log file         : " + realPath(runDir) + "/Ondravel.log\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("configuration    : " + realPath(runDir) + "/Ondravel.ini\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("target directory : " + runDir +
                            "/target\n"
                            "                     emptied by the component at the start of every update"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("refused: empty, the root directory, EXTRACT or a parent of it"), std::string::npos)
      << result.out;
  EXPECT_TRUE(fileExists(runDir + "/Ondravel.log"));
  // The directory the host was started in must stay free of a log; it belongs beside the ini.
  EXPECT_FALSE(fileExists(dir.sub("Ondravel.log")));
}

// The one host beyond the server the component may contact, said plainly with the way to turn it off.
TEST_F(HostProgram, InfoSaysWhichReachabilityHostIsContacted) {
  const struct {
    const char* pingHost;  // nullptr: not set
    const char* said;
  } cases[] = {
      {nullptr,
       "reachability     : www.google.com:80 over plain HTTP when the server cannot be reached ([Communication] "
       "PING_HOST, www.google.com when not set; an empty PING_HOST turns it off)\n"},
      {"probe.test:8080", "reachability     : probe.test:8080 over plain HTTP when the server cannot be reached"},
      {"",
       "reachability     : off ([Communication] PING_HOST is empty): nothing is sent when the server cannot be "
       "reached\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pingHost ? c.pingHost : "not set");
    if (c.pingHost) {
      settings["Communication/PING_HOST"] = c.pingHost;
    } else {
      settings.erase("Communication/PING_HOST");
    }
    writeIni();
    const HostResult result = runHost(runDir, {"info"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
  }
}

TEST_F(HostProgram, InfoListsTheMirrorsInTheOrderThePartsAreAskedOfThem) {
  const struct {
    const char* mirrors;  // nullptr: not set
    const char* said;
  } cases[] = {
      {nullptr, "mirrors          : none ([Communication] MIRRORS)\n"},
      {" https://one.test/u \thttp://two.test:8080/v ",
       "mirrors          : 1. https://one.test/u\n"
       "                     2. http://two.test:8080/v\n"
       "                     the parts are asked of them in this order, then of URL_LANCEMENT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mirrors ? c.mirrors : "not set");
    if (c.mirrors) settings["Communication/MIRRORS"] = c.mirrors;
    writeIni();
    const HostResult result = runHost(runDir, {"info"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
  }
}

TEST_F(HostProgram, InfoSaysWhetherPackagesAreVerifiedAndWithWhichKey) {
  if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
  writeIni();
  // The first run has no PUBLIC_KEY, so it shows the wording for packages that are not verified.
  HostResult result = runHost(runDir, {"info"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("packages         : not verified"), std::string::npos) << result.out;
  MinisignKey key;
  // The first line of the public key file is minisign's comment, whose last word is the key id.
  const std::string comment = readFile(key.publicKeyFile()).substr(0, readFile(key.publicKeyFile()).find('\n'));
  settings["Security/PUBLIC_KEY"] = key.publicKeyLine();
  writeIni();
  result = runHost(runDir, {"info"});
  ASSERT_EQ(result.status, 0) << result.err;
  // minisign's comment gives the id as a number, without leading zeros; the host prints 16 digits.
  const std::string mark = "packages         : verified: signed with the minisign key ";
  const size_t at = result.out.find(mark);
  ASSERT_NE(at, std::string::npos) << result.out;
  const std::string printed = result.out.substr(at + mark.size(), 16);
  // Both ids are compared as hexadecimal numbers, so "00AB" and "AB" count as equal.
  EXPECT_EQ(std::stoull(printed, nullptr, 16), std::stoull(comment.substr(comment.rfind(' ') + 1), nullptr, 16));
}

// The local source's index as published, and the serial that the working directory has accepted
// from it: none before the first version query, the index's after it.
TEST_F(HostProgram, InfoShowsTheLocalIndexAndTheSerialTheWorkingDirectoryHasSeen) {
  const std::string local = publishSampleLocally();
  ASSERT_FALSE(HasFailure());
  const std::string index = readFile(local + "/liste.txt.index");
  const std::string expires = index.substr(index.find("\nexpires ") + 9, 20);
  const std::string record = runDir + "/work/.ondravel-serial";

  HostResult result = ondravel({"info"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("release index    : serial 1, expires " + expires + " (application App, " + local +
                            "/liste.txt.index)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("serial seen      : none yet (no record at " + record + ")\n"), std::string::npos)
      << result.out;

  result = ondravel({"versions"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  result = ondravel({"info"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("serial seen      : 1 (application App, local source, " + record + ")\n"),
            std::string::npos)
      << result.out;
}

// The rollout bucket: none before the first version query with an index, the drawn one after it,
// and the pinned one whatever the record says.
TEST_F(HostProgram, InfoShowsTheRolloutBucketDrawnOrPinned) {
  const std::string local = publishSampleLocally();
  ASSERT_FALSE(HasFailure());
  const std::string record = runDir + "/work/.ondravel-rollout";
  HostResult result = ondravel({"info"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("rollout bucket   : none yet (drawn at the first version query with a release index, "
                            "kept in " +
                            record + ")\n"),
            std::string::npos)
      << result.out;
  ASSERT_EQ(ondravel({"versions"}).status, 0);
  const std::string kept = readFile(record);
  ASSERT_EQ(kept.rfind("ondravel-rollout 1\nbucket ", 0), 0u) << kept;
  const std::string bucket = kept.substr(26, kept.size() - 27);
  result = ondravel({"info"});
  EXPECT_NE(result.out.find("rollout bucket   : " + bucket + " of 0 to 9999 (" + record + ")\n"), std::string::npos)
      << result.out;
  settings["Communication/ROLLOUT_BUCKET"] = "42";
  result = ondravel({"info"});
  EXPECT_NE(result.out.find("rollout bucket   : 42 (pinned by [Communication] ROLLOUT_BUCKET)\n"), std::string::npos)
      << result.out;
}

// The channel as the initialisation reads it: the default without a CHANNEL line, another with the
// argument its queries end with, and one that is no word named as refused.
TEST_F(HostProgram, InfoShowsTheChannel) {
  const struct {
    const char* channel;  // nullptr: no CHANNEL line
    std::string line;
  } cases[] = {
      {nullptr, "channel          : stable (the agents' queries carry no channel)\n"},
      {"stable", "channel          : stable (the agents' queries carry no channel)\n"},
      {"beta",
       "channel          : beta (its versions and the more stable ones; the agents' queries end with "
       "&canal=beta)\n"},
      {"be/ta", "channel          : 'be/ta' is not a word: the initialisation refuses it ([Communication] CHANNEL)\n"},
  };
  for (const auto& c : cases) {
    if (c.channel)
      settings["Communication/CHANNEL"] = c.channel;
    else
      settings.erase("Communication/CHANNEL");
    const HostResult result = ondravel({"info"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
  }
}

// The first thing a new user may try: the host's own directory as target. The run would empty it
// (its Ondravel.ini, its log and everything else); the host is confined to the test's directory
// all the same, so that even a regression could delete nothing outside it.
TEST_F(HostProgram, UpdateRefusesTheHostsOwnDirectoryAsTargetAndDeletesNothing) {
  serve(kSample);
  // "." resolves to the run directory, which contains the working directory, so this target is a
  // parent of EXTRACT.
  settings["Config/CIBLE"] = ".";
  writeFile(runDir + "/notes.txt", "the host's own file");
  const std::string guardLog = dir.sub("guard.log");
  // Created empty beforehand, so that the check below reads a file that exists and finds exactly
  // what the guard added.
  writeFile(guardLog, "");
  writeIni();
  const HostResult result = runHost(runDir, {"update", "--to", "1.1"}, "", confinedTo(dir.path(), guardLog));
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(linesOf(result.err), std::vector<std::string>{"ondravel: cannot initialise the component: the working "
                                                          "directories could not be created or were refused (check "
                                                          "EXTRACT and CIBLE; the log says why)"});
  // An empty log means that the host attempted no destructive call outside the test's directory;
  // the files checked next show that nothing inside was lost either.
  EXPECT_EQ(readFile(guardLog), "");
  EXPECT_EQ(readFile(runDir + "/notes.txt"), "the host's own file");
  EXPECT_TRUE(fileExists(runDir + "/Ondravel.ini"));
  const std::string log = readFile(runDir + "/Ondravel.log");
  EXPECT_NE(log.find("Erreur setDirectories(), zones refusées : CIBLE '" + realPath(runDir) + "' contient EXTRACT '" +
                     realPath(runDir) + "/work'"),
            std::string::npos)
      << log;
  // The refusal comes during the initialisation, before the server is asked for a version.
  EXPECT_EQ(countRequests(nginx.accessLog(), "URLVersion"), 0u);
}

// A target that the component refuses, in the words that say what to do; the user's files stay.
// HOME is the test's own, so that the user's real home directory plays no part.
TEST_F(HostProgram, ARefusedTargetIsExplainedWithWhatToDo) {
  serve(kSample);
  std::filesystem::create_directories(dir.sub("home/me/Documents"));
  writeFile(dir.sub("home/me/Documents/thesis.odt"), "four years of work");
  const std::string guardLog = dir.sub("guard.log");
  const struct {
    std::string cible, line;
  } cases[] = {
      {dir.sub("home/me/Documents"),
       "CIBLE " + dir.sub("home/me/Documents") +
           " holds files that the component did not put there (it marks a directory of its own with "
           ".ondravel-target), and it empties CIBLE at every update: empty it, or choose another directory for CIBLE"},
      {dir.sub("home"), "CIBLE " + dir.sub("home") +
                            " is the home directory or holds it, and the component empties CIBLE at every update: "
                            "choose a directory of its own for CIBLE"},
      {"~/staging",
       "CIBLE ~/staging starts with ~, which only a shell turns into the home directory: give the full path"},
  };
  for (const auto& c : cases) {
    settings["Config/CIBLE"] = c.cible;
    writeFile(guardLog, "");
    writeIni();
    Environment environment = confinedTo(dir.path(), guardLog);
    environment["HOME"] = dir.sub("home/me");
    const HostResult result = runHost(runDir, {"update", "--to", "1.1"}, "", environment);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(linesOf(result.err), std::vector<std::string>{"ondravel: cannot initialise the component: " + c.line});
    EXPECT_EQ(readFile(guardLog), "");
    EXPECT_EQ(readFile(dir.sub("home/me/Documents/thesis.odt")), "four years of work");
    EXPECT_FALSE(fileExists(runDir + "/~"));
  }
}

// An https server whose certificate the ini's CA_FILE trusts: the whole update runs over TLS; without
// that CA, or with REQUIRE_HTTPS and a plain URL, the one line says what to check.
TEST_F(HostProgram, AnUpdateRunsOverHttpsWithTheCaFileOfTheIni) {
  if (!TestCertificates::available()) GTEST_SKIP() << "openssl is not installed";
  const TestCertificates certificates;
  const ServerCertificate certificate = certificates.server(ServerCertificateKind::kValid);
  // TLS has to be enabled before serve(), which starts nginx and takes the URL for the settings
  // from it.
  nginx.enableTls(NginxTls{certificate.certificateFile, certificate.keyFile});
  serve(kSample);
  // Makes sure that the run below really uses TLS; with a plain URL it would prove nothing about
  // the certificate.
  ASSERT_EQ(settings["Communication/URL_LANCEMENT"].rfind("https://", 0), 0u);
  settings["Security/CA_FILE"] = certificates.caFile();
  settings["Security/REQUIRE_HTTPS"] = "1";
  const HostResult result = ondravel({"update", "--to", "1.1"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(readFile(runDir + "/target/app.txt"), "app 1.1");
  EXPECT_EQ(readFile(runDir + "/target/bin/tool.sh"), "#!/bin/sh\necho 1.1\n");
  const std::vector<AccessEntry> log = nginx.waitForAccessLog(5);
  EXPECT_EQ(countRequests(log, "pkg/1.1/"), 1u);
  for (const AccessEntry& entry : log) EXPECT_EQ(entry.status, 200) << entry.requestLine;

  // Both failing cases start from the settings that have just worked, so the one change is the
  // cause of the failure.
  const std::map<std::string, std::string> base = settings;
  const struct {
    const char* name;
    std::map<std::string, std::string> changes;
    const char* explanation;
  } cases[] = {
      {"system store", {{"Security/CA_FILE", ""}}, "the issuer of the server's certificate is not trusted"},
      {"plain URL refused",
       {{"Communication/URL_LANCEMENT", "http://" + nginx.address() + "/updates"}},
       "a plain http URL while [Security] REQUIRE_HTTPS=1 (see the log) (10022)"},
  };
  for (const auto& c : cases) {
    settings = base;
    // Unlike the wrong-input test, an empty value is stored here and not erased: CA_FILE is
    // present but empty.
    for (const auto& [key, value] : c.changes) settings[key] = value;
    const HostResult failed = ondravel({"versions"});
    EXPECT_EQ(failed.status, 1) << c.name << ": " << failed.out << failed.err;
    EXPECT_NE(failed.err.find(c.explanation), std::string::npos) << c.name << ": " << failed.err;
  }
  // One case ends in the TLS handshake and the other before any connection, so the access log must
  // not have grown since the successful update.
  EXPECT_EQ(nginx.waitForAccessLog(log.size()).size(), log.size());  // neither reached the server
}

}  // namespace

#include "Commands.h"

#include <fmt/core.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "ComponentSession.h"
#include "ConsoleCapture.h"
#include "DirectoryWatch.h"
#include "HostError.h"
#include "IndexInfo.h"
#include "InterruptSignal.h"
#include "PrintableText.h"
#include "ProgressDisplay.h"
#include "hostkit/CPassword.h"
#include "hostkit/Channel.h"
#include "hostkit/MirrorList.h"
#include "hostkit/PingHost.h"
#include "hostkit/PublicKey.h"
#include "hostkit/TransferProgress.h"
#include "hostkit/WorkingZones.h"

namespace fs = std::filesystem;

namespace {

// How often the bar is redrawn while nothing in the working directory changes.
constexpr auto kPollInterval = std::chrono::milliseconds(200);
// The longest the host waits for the codes once the run cleared its in-transfer flag; the looks
// start 1 ms apart and double up to kPollInterval, as the thread ends right after the flag.
constexpr auto kCodesWait = std::chrono::seconds(5);
constexpr auto kFirstCodesLook = std::chrono::milliseconds(1);
// After a save in the working directory, the in-transfer flag is looked at this often, this many
// times: a run clears it right after its last save of the state file.
constexpr auto kLookAfterSave = std::chrono::milliseconds(1);
constexpr int kLooksAfterSave = 20;
// The scrambled form (two digits per byte) must fit PSWD_PROXY's 255 characters.
constexpr size_t kLongestPassword = 127;
constexpr size_t kVersionTextCapacity = 256;

// The codes and their meanings; a run's primary code as a run meets it (explainRunPrimary).
void printCodes(const ResultCodes& codes, std::string (*primaryMeaning)(int32_t, int32_t) = explainPrimary) {
  fmt::print("result codes: {} | {} / {}\n", codes.result, codes.primary, codes.secondary);
  fmt::print("  result : {}\n  primary: {}\n", explainResult(codes.result),
             primaryMeaning(codes.primary, codes.secondary));
}

void printVersions(const std::string& current, const std::vector<OfferedVersion>& versions) {
  fmt::print("Versions offered after {}: {}\n", current, versions.size());
  if (versions.empty()) return;
  // Starts at the length of the heading "name", so the column is never narrower than its title.
  size_t nameWidth = 4;
  // The width is taken from the printable form, the one the rows print, because it can differ in
  // length from the raw name.
  for (const OfferedVersion& version : versions) nameWidth = std::max(nameWidth, printable(version.name).size());
  const auto yesNo = [](uint32_t flag) { return flag ? "yes" : "no"; };
  fmt::print("  {:>5}  {:<{}}  {:>4}  {:<8}  {:<5}  {}\n", "index", "name", nameWidth, "kind", "blocking", "saved",
             "description");
  for (size_t i = 0; i < versions.size(); ++i) {
    const OfferedVersion& v = versions[i];
    // The inner braces take their width from the argument after the name, so nameWidth has to
    // follow it directly.
    std::string row = fmt::format("  {:>5}  {:<{}}  {:>4}  {:<8}  {:<5}  {}", i, printable(v.name), nameWidth, v.kind,
                                  yesNo(v.blocking), yesNo(v.saved), printable(v.description));
    // Drops the blanks left by the padding when the description is empty. The index is always in
    // the row, so something other than a blank is found.
    row.erase(row.find_last_not_of(' ') + 1);
    fmt::print("{}\n", row);
  }
}

// Joins the first count names; count must not exceed the size of the list.
std::string joinedNames(const std::vector<OfferedVersion>& versions, size_t count) {
  std::string names;
  for (size_t i = 0; i < count; ++i) names += (i ? ", " : "") + printable(versions[i].name);
  return names;
}

// The first line of the flag file: "version|target", empty when there is none.
std::string flagLine(const std::string& path) {
  std::ifstream flag(path);
  std::string line;
  // A file that cannot be opened gives the same empty line as an empty one, and callers treat both
  // as nothing staged.
  if (flag) std::getline(flag, line);
  return line;
}

// The versions of a run up to count, with how the component counts each one's steps: parts of a
// download from a server, a percentage for a local copy and for a stored package unpacked again.
std::vector<RunVersion> runVersions(const HostConfiguration& configuration, const std::vector<OfferedVersion>& versions,
                                    size_t count) {
  std::vector<RunVersion> run;
  for (size_t i = 0; i < count; ++i)
    run.push_back({versions[i].name, configuration.fromServer() && !versions[i].saved});
  return run;
}

std::string absolute(const std::string& path) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error);
  // The path is tidied as text only, so it need not exist: ../data/./in seen from /opt/app becomes
  // /opt/data/in. If the current directory cannot be read, the path is returned as it was given.
  return error ? path : full.lexically_normal().string();
}

void showTrace(ProgressDisplay& display, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) display.note(entry);
}

// The bytes of the part in transfer, as the working directory shows them now.
void readBytes(ondravel::hostkit::TransferProgress& transfer, Progress& progress) {
  const ondravel::hostkit::TransferReading reading = transfer.read(std::chrono::steady_clock::now());
  if (!reading.active) return;
  progress.transferVersion = reading.version;
  progress.bytes = ByteFigures{reading.done, reading.expected, reading.rate, reading.secondsLeft};
}

void readStatus(HostLibrary& component, Progress& progress) {
  component.getStatusOndravel(&progress.inTransfer, &progress.total, &progress.number, &progress.stepsTotal,
                              &progress.stepsDone);
}

bool inTransfer(HostLibrary& component) {
  Progress progress;
  readStatus(component, progress);
  return progress.inTransfer != 0;
}

// Waits for the next redrawing, or less: until the run clears its in-transfer flag, looked at
// after each save in the working directory.
void waitForChange(HostLibrary& component, DirectoryWatch& watch) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point redraw = Clock::now() + kPollInterval;
  for (Clock::time_point now = Clock::now(); now < redraw; now = Clock::now()) {
    if (!watch.wait(std::chrono::ceil<std::chrono::milliseconds>(redraw - now))) return;
    for (int look = 0; look < kLooksAfterSave; ++look) {
      if (!inTransfer(component)) return;
      std::this_thread::sleep_for(kLookAfterSave);
    }
  }
}

// Reads the component's progress a few times a second, and after each save in the working
// directory, until its run has ended; on an interrupt asks it to stop at its next stop point.
// True when it was asked to stop.
bool followRun(ComponentSession& session, ProgressDisplay& display, ConsoleCapture& console,
               const InterruptSignal& interrupt, ondravel::hostkit::TransferProgress& transfer, DirectoryWatch& watch) {
  HostLibrary& component = session.component();
  bool stopping = false;
  std::optional<std::chrono::steady_clock::time_point> codesDeadline;
  std::chrono::milliseconds codesLook = kFirstCodesLook;
  for (;;) {
    if (interrupt.requested() && !stopping) {
      component.closeDownload();
      stopping = true;
      display.note("Stop requested: the part in transfer is given up, the download stops within a second.");
    }
    Progress progress;
    readStatus(component, progress);
    readBytes(transfer, progress);
    showTrace(display, console.take());
    display.show(progress);
    if (progress.inTransfer) {
      waitForChange(component, watch);
      continue;
    }
    // The primary code reads 0 while the download thread runs.
    const auto now = std::chrono::steady_clock::now();
    if (!codesDeadline) codesDeadline = now + kCodesWait;
    if (session.codes().primary != code::kNothingYet || now >= *codesDeadline) break;
    std::this_thread::sleep_for(codesLook);
    codesLook = std::min(codesLook * 2, kPollInterval);
  }
  showTrace(display, console.take(true));
  display.finish();
  return stopping;
}

// Turns off the terminal's echo for as long as the object lives, so it comes back on each way out
// of the scope, an exception included.
class EchoOff {
 public:
  // When the terminal's settings cannot be read, m_active is false and neither the constructor nor
  // the destructor changes anything.
  EchoOff() : m_active(tcgetattr(STDIN_FILENO, &m_saved) == 0) {
    if (!m_active) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~EchoOff() {
    if (m_active) tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  // Has to stay declared before m_active: members are initialised in this order, and the
  // initialiser of m_active fills m_saved. The other way round, the empty braces would wipe the
  // saved settings.
  termios m_saved{};
  bool m_active;
};

std::string readPassword() {
  std::string password;
  if (isatty(STDIN_FILENO)) {
    // Echo goes off before the prompt, so that nothing typed after it shows.
    EchoOff echoOff;
    // The prompt goes to stderr, so that stdout carries nothing but the scrambled text and can be
    // redirected.
    fmt::print(stderr, "Proxy password: ");
    std::fflush(stderr);
    std::getline(std::cin, password);
    // The user's Enter is not echoed either, so the line is ended here.
    fmt::print(stderr, "\n");
  } else {
    std::getline(std::cin, password);
  }
  // Input piped from a file with CR LF line ends would otherwise make the CR part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// The log file the logger configuration next to the component names (its first appender's
// "File" parameter); empty when it names none.
std::string logFileOf(const std::string& loggerSettings) {
  std::ifstream file(loggerSettings);
  std::stringstream text;
  text << file.rdbuf();
  const std::string content = text.str();
  // This is a plain text search and not an XML parse, so the attributes must be spelled exactly
  // like this, with double quotes. A search that starts from npos finds nothing, so a missing
  // appender also leaves the later positions at npos.
  const size_t appender = content.find("name=\"OndravelAppender1\"");
  const size_t end = content.find("</appender>", appender);
  const size_t parameter = content.find("name=\"File\"", appender);
  if (appender == std::string::npos || parameter == std::string::npos || parameter > end) return "";
  const std::string valueMark = "value=\"";
  const size_t value = content.find(valueMark, parameter);
  // If value is npos the sum wraps round to a small index; the result does not matter then,
  // because the next line tests value first.
  const size_t close = content.find('"', value + valueMark.size());
  if (value == std::string::npos || close == std::string::npos || close > end) return "";
  // A relative file name is resolved against the current directory, not against that of the logger
  // settings.
  return absolute(content.substr(value + valueMark.size(), close - value - valueMark.size()));
}

// What the README's table says of CIBLE, beside the value a user is about to trust it with.
std::string targetWarning() {
  const std::string mark = kTargetMark;
  return "                     emptied by the component at the start of every update (all it holds, recursively,\n"
         "                     but its mark " +
         mark +
         ");\n"
         "                     refused: empty, the root directory, EXTRACT or a parent of it, of the current\n"
         "                     directory, of the component's directory, of the host program's directory, of the\n"
         "                     home directory or of LOCAL_DIR; a path starting with ~; a directory that holds\n"
         "                     files and no " +
         mark + " (one the component neither created nor found empty)\n";
}

// Whether the component will verify packages, as the initialisation reads [Security].
std::string packageVerification() {
  using ondravel::hostkit::KeySetting;
  const KeySetting setting = HostConfiguration::keySetting();
  switch (setting.state) {
    case KeySetting::State::None: return "not verified (no [Security] PUBLIC_KEY)";
    case KeySetting::State::Accepted:
      return "verified: signed with the minisign key " + ondravel::hostkit::keyIdText(setting.key.id);
    case KeySetting::State::Refused: break;
  }
  return "the key of [Security] PUBLIC_KEY or PUBLIC_KEY_FILE is refused: initialisation fails (see the log)";
}

// The mirrors of [Communication] MIRRORS, one a line in the order the parts are asked of them.
std::string mirrorLines(const HostConfiguration& configuration) {
  const std::vector<std::string> mirrors = ondravel::hostkit::splitMirrors(configuration.value("MIRRORS"));
  if (mirrors.empty()) return "  mirrors          : none ([Communication] MIRRORS)\n";
  std::string lines;
  for (size_t i = 0; i < mirrors.size(); ++i)
    lines += fmt::format("{}{}. {}\n", i == 0 ? "  mirrors          : " : "                     ", i + 1,
                         printable(mirrors[i]));
  return lines + (configuration.fromServer()
                      ? "                     the parts are asked of them in this order, then of URL_LANCEMENT\n"
                      : "                     not used: the update source is local\n");
}

// The run's outcome in one line, before the codes: a stop, a failure (the line on standard error
// that says what to check), the target reached, or the blocking version that ended the run.
void printOutcome(const std::string& target, const ResultCodes& codes, bool interrupted, const std::string& staged) {
  if (interrupted) {
    fmt::print("The download was stopped; `ondravel update --to {}` resumes it where it stopped.\n", target);
  } else if (!codes.succeeded()) {
    std::fflush(stdout);
    fmt::print(stderr, "ondravel: the update to {} failed: {}\n", target, explainRunFailure(codes));
    std::fflush(stderr);
  } else if (staged == target) {
    fmt::print("The update to {} succeeded.\n", target);
  } else {
    fmt::print("Version {} is blocking: it ends this run. Install it, then update again to reach {}.\n",
               printable(staged), target);
  }
}

// What the run's chunk deltas saved, a line for each version rebuilt by one, from the record the
// component writes in the working directory; nothing when it rebuilt none.
void printDeltaSavings(const std::string& record) {
  std::ifstream lines(record);
  std::string version;
  uint64_t fetched = 0, package = 0;
  while (lines >> version >> fetched >> package) {
    const uint64_t saved = fetched < package ? package - fetched : 0;
    fmt::print("Version {} by a chunk delta: {} of its {} bytes fetched, {} saved ({}%).\n", printable(version),
               fetched, package, saved, package ? saved * 100 / package : 0);
  }
}

// The release channel as the initialisation reads it, and what it means for the requests.
std::string channelLine(const HostConfiguration& configuration) {
  const std::string channel = configuration.value("CHANNEL");
  if (!ondravel::hostkit::isChannelName(channel))
    return fmt::format("'{}' is not a word: the initialisation refuses it ([Communication] CHANNEL)",
                       printable(channel));
  if (channel == ondravel::hostkit::kDefaultChannel) return channel + " (the agents' queries carry no channel)";
  return fmt::format("{} (its versions and the more stable ones; the agents' queries end with {})", channel,
                     ondravel::hostkit::channelArgument(channel));
}

// What a server that cannot be reached makes the component contact.
std::string reachabilityProbe() {
  const std::string host = HostConfiguration::pingHost();
  if (host.empty())
    return "off ([Communication] PING_HOST is empty): nothing is sent when the server cannot be reached";
  const std::string target = host.find(':') == std::string::npos ? host + ":80" : host;
  return target + " over plain HTTP when the server cannot be reached ([Communication] PING_HOST, " + kDefaultPingHost +
         " when not set; an empty PING_HOST turns it off)";
}

}  // namespace

int runInfo(const HostOptions& options) {
  options.configuration.enterIniDirectory();
  HostLibrary component(options.library);
  char version[kVersionTextCapacity] = "";
  component.getVersionDLL(version);
  const std::string loggerSettings = fs::path(options.library).parent_path() / "LogOndravel.xml";
  const bool hasLoggerSettings = fs::exists(loggerSettings);
  const std::string logFile = hasLoggerSettings ? logFileOf(loggerSettings) : "";
  const HostConfiguration& configuration = options.configuration;
  fmt::print("Ondravel component {}\n", version);
  fmt::print("  library          : {}\n", component.path());
  fmt::print("  logger settings  : {}{}\n", loggerSettings, hasLoggerSettings ? "" : " (missing: nothing is logged)");
  fmt::print("  log file         : {}\n", logFile.empty() ? "(not named by the logger settings)" : logFile);
  fmt::print("  configuration    : {}{}\n", HostConfiguration::iniPath(),
             HostConfiguration::iniPresent() ? "" : " (missing)");
  fmt::print("  update source    : {}\n", configuration.fromServer()
                                              ? configuration.value("URL_LANCEMENT")
                                              : absolute(configuration.value("LOCAL_DIR")) + " (local, list " +
                                                    configuration.value("LOCAL_FILENAME") + ")");
  fmt::print("{}", mirrorLines(configuration));
  fmt::print("  current version  : {}\n", configuration.value("NUMERO_VERSION"));
  fmt::print("  channel          : {}\n", channelLine(configuration));
  fmt::print("  working directory: {}\n", absolute(configuration.value("EXTRACT")));
  fmt::print("  target directory : {}\n{}", absolute(configuration.value("CIBLE")), targetWarning());
  fmt::print("  flag file        : {}\n", absolute(configuration.value("FLAG_FILE")));
  fmt::print("  packages         : {}\n", packageVerification());
  fmt::print("{}", releaseIndexLines(configuration, absolute));
  fmt::print("  reachability     : {}\n", reachabilityProbe());
  return kExitSuccess;
}

int runVersions(const HostOptions& options) {
  options.configuration.enterIniDirectory();
  // An incomplete configuration is caught here, before the library is loaded and the session
  // begins.
  options.configuration.checkComplete();
  HostLibrary component(options.library);
  ComponentSession session(component, options.configuration);
  const std::vector<OfferedVersion> versions = session.discover();
  printVersions(options.configuration.value("NUMERO_VERSION"), versions);
  printCodes(session.codes());
  return kExitSuccess;
}

int runUpdate(const HostOptions& options, const std::string& requested) {
  const HostConfiguration& configuration = options.configuration;
  configuration.enterIniDirectory();
  configuration.checkComplete();
  const std::string current = configuration.value("NUMERO_VERSION");
  if (requested == current) {
    fmt::print("The installation is up to date: {} is the current version (NUMERO_VERSION).\n", current);
    return kExitSuccess;
  }
  HostLibrary component(options.library);
  ComponentSession session(component, configuration);
  const std::vector<OfferedVersion> versions = session.discover();
  if (requested.empty() && versions.empty()) {
    fmt::print("The installation is up to date: nothing is offered after {} (NUMERO_VERSION).\n", current);
    return kExitSuccess;
  }
  // Without --to, the newest: the server lists the versions oldest first.
  const std::string target = requested.empty() ? versions.back().name : requested;
  const auto found =
      std::find_if(versions.begin(), versions.end(), [&](const OfferedVersion& v) { return v.name == target; });
  if (found == versions.end())
    throw HostError(versions.empty() ? "version " + target + " is not offered: nothing is offered after " + current
                                     : "version " + target + " is not offered after " + current +
                                           " (offered: " + joinedNames(versions, versions.size()) + ")");
  const size_t count = static_cast<size_t>(found - versions.begin()) + 1;
  fmt::print("Updating from {} to {}: {}\n", current, target, joinedNames(versions, count));
  fmt::print("Packages {}\n", packageVerification());
  std::fflush(stdout);

  InterruptSignal interrupt;
  bool stopped = false;
  {
    ConsoleCapture console;
    const std::string work = absolute(configuration.value("EXTRACT"));
    // Watched before the run starts: a short run's last save is not missed.
    DirectoryWatch watch(work);
    component.downloadUntil(target.c_str());
    const ResultCodes started = session.codes();
    if (started.result != code::kResultSuccess)
      throw HostError("cannot start the download: " + explainResult(started.result));
    ProgressDisplay display(console.display(), runVersions(configuration, versions, count));
    // With the index the component keeps, the bytes count every part of the version.
    ondravel::hostkit::TransferProgress transfer(work, (fs::path(work) / kKeptIndex).string());
    stopped = followRun(session, display, console, interrupt, transfer, watch);
  }

  const ResultCodes codes = session.codes();
  const std::string flagFile = absolute(configuration.value("FLAG_FILE"));
  const std::string flag = flagLine(flagFile);
  const std::string staged = flag.substr(0, flag.find('|'));
  const bool interrupted = stopped && !(codes.succeeded() && staged == target);
  printOutcome(target, codes, interrupted, staged);
  printDeltaSavings((fs::path(absolute(configuration.value("EXTRACT"))) / kDeltaRecord).string());
  printCodes(codes, explainRunPrimary);
  if (!flag.empty()) {
    // The flag names the version as the server did.
    fmt::print("Staged version {} in {} for installation.\n", printable(staged), flag.substr(flag.find('|') + 1));
    fmt::print("Flag file {}: {}\n", flagFile, printable(flag));
  }
  if (interrupted) return kExitInterrupted;
  return codes.succeeded() ? kExitSuccess : kExitFailure;
}

int runScramble(const HostOptions& options) {
  options.configuration.enterIniDirectory();
  const std::string key = HostConfiguration::scrambleKey();
  // The cast is needed because isalnum is undefined for negative values, which a char above 127
  // can have. The size is tested first, so key[0] is read only when it exists.
  if (key.size() != 1 || !std::isalnum(static_cast<unsigned char>(key[0])))
    throw HostError("[Config] SCRAMBLE_KEY of " + HostConfiguration::iniPath() +
                    " must be one base-36 digit (0-9, A-Z), not '" + key + "'");
  const std::string password = readPassword();
  if (password.empty()) throw HostError("no password given (leave PSWD_PROXY empty for a proxy without one)");
  // At two digits per byte, 127 bytes give 254 characters and fit into 255, while 128 bytes would
  // need 256.
  if (password.size() > kLongestPassword)
    throw HostError("the password is longer than " + std::to_string(kLongestPassword) +
                    " bytes: its scrambled form would not fit PSWD_PROXY");
  fmt::print("{}\n", CPassword(key).encodePassword(password));
  return kExitSuccess;
}

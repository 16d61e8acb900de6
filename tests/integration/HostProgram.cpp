/*
 * Starts the host program in a child process and gives back its decoded status with what it
 * printed. One way sends the output to files that are read once the child has ended, the other
 * drives a pseudo-terminal and collects its output while it runs. Both children end in becomeHost,
 * and both parents reap through awaitChild, which kills a child that outlives its deadline.
 * Besides that, it writes the version trees that a publication starts from, and builds the
 * environment that confines a host.
 */
#include "HostProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "UpdateServer.h"

namespace testsupport {

namespace {

// One deadline covers both the reading of the terminal and the wait for the child after it.
constexpr auto kTerminalLimit = std::chrono::seconds(120);

// The pointers lead into the given strings, so the vector must stay alive and unchanged until
// execv; the null pointer ends the list as execv requires.
std::vector<char*> argvOf(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child: enter the directory and become the host, or end at once.
[[noreturn]] void becomeHost(const std::string& directory, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ONDRAVEL_HOST);
  std::vector<char*> argv = argvOf(arguments);
  // execv returns only when it fails. _exit then ends the child without running the exit handlers
  // or flushing the buffers it copied from the test process.
  if (chdir(directory.c_str()) == 0) execv(ONDRAVEL_HOST, argv.data());
  _exit(127);
}

// An exit with 2 gives 2, an end by SIGKILL (9) gives 137, as a shell reports them.
int decodedStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for the child at most until the deadline; kills it when it is still there.
int awaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  // A deadline that has already passed skips the polling: the child is killed at once and the
  // result is -1, even if it had ended by itself.
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return decodedStatus(status);
    if (ended < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

void writeDepot(const std::string& depot, const std::vector<DepotVersion>& versions) {
  namespace fs = std::filesystem;
  std::string order;
  for (const DepotVersion& version : versions) {
    const std::string folder = depot + "/" + version.name;
    fs::create_directories(folder + "/files");
    for (const auto& [name, content] : version.files) {
      const fs::path path = folder + "/files/" + stagedName(name);
      fs::create_directories(path.parent_path());
      writeFile(path.string(), content);
      // The rights are set explicitly, so the umask of the test process has no influence. The name
      // must not be empty, as its last character is read.
      fs::permissions(path, name.back() == '*' ? fs::perms(0755) : fs::perms(0644));
    }
    // A setting left at its default gets no file at all.
    if (!version.description.empty()) writeFile(folder + "/description.txt", version.description);
    if (version.blocking) writeFile(folder + "/blocking", "");
    if (version.kind) writeFile(folder + "/kind", std::to_string(version.kind) + "\n");
    if (!version.split.empty()) writeFile(folder + "/split", version.split + "\n");
    order += version.name + "\n";
  }
  writeFile(depot + "/versions.txt", order);
}

HostProcess::HostProcess(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::string& input, const Environment& environment) {
  // The input has to be on disk before the fork, since the child opens it straight away.
  writeFile(m_files.sub("in"), input);
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    const int in = open(m_files.sub("in").c_str(), O_RDONLY);
    const int out = open(m_files.sub("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(m_files.sub("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child cannot report a failure to the test directly; it ends with 127, which wait()
    // returns as the status.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    for (const auto& [name, value] : environment) {
      if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(127);
    }
    becomeHost(directory, arguments);
  }
}

HostProcess::~HostProcess() {
  // A deadline of now means kill and reap immediately, so a test that fails before wait() leaves
  // no host running.
  if (m_pid > 0) awaitChild(m_pid, std::chrono::steady_clock::now());
}

HostResult HostProcess::wait(std::chrono::seconds limit) {
  HostResult result;
  result.status = awaitChild(m_pid, std::chrono::steady_clock::now() + limit);
  // Marks the child as reaped for the destructor. The files are read only after the end, when the
  // output is complete.
  m_pid = -1;
  result.out = readFile(m_files.sub("out"));
  result.err = readFile(m_files.sub("err"));
  return result;
}

HostResult runHost(const std::string& directory, const std::vector<std::string>& arguments, const std::string& input,
                   const Environment& environment) {
  // The temporary, and with it the directory of the output files, lives until wait() has returned
  // its copy.
  return HostProcess(directory, arguments, input, environment).wait();
}

Environment confinedTo(const std::string& root, const std::string& log) {
  // Options already set are kept: "a=1" becomes "a=1:verify_asan_link_order=0", while an unset or
  // empty variable gives the new option without a leading colon.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // A sanitizer's runtime must come first in the process; the preloaded guard then stands before it.
  const std::string asan =
      std::string(sanitizer ? sanitizer : "") + (sanitizer && *sanitizer ? ":" : "") + "verify_asan_link_order=0";
  return {{"LD_PRELOAD", ONDRAVEL_GUARD_PRELOAD},
          {"ONDRAVEL_GUARD_ROOT", root},
          {"ONDRAVEL_GUARD_LOG", log},
          {"ASAN_OPTIONS", asan}};
}

HostResult runOnTerminal(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& typeAfter, unsigned short columns) {
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) becomeHost(directory, arguments);
  HostResult result;
  // Without input there is nothing to type, so the loop only reads.
  bool typed = input.empty();
  const auto deadline = std::chrono::steady_clock::now() + kTerminalLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!typed && result.out.find(typeAfter) != std::string::npos) {
      typed = write(master, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    }
    pollfd poller{master, POLLIN, 0};
    // The wait is cut into 100 ms so that the deadline is checked even while the host is silent.
    if (poll(&poller, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the host has ended and the terminal is closed
    result.out.append(buffer, static_cast<size_t>(got));
  }
  // Closing the master hangs up the terminal, so a host still attached to it is told to end before
  // the wait below.
  close(master);
  result.status = awaitChild(pid, deadline);
  return result;
}

// Blank lines are dropped, so that tests can compare whole outputs without depending on spacing.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace testsupport

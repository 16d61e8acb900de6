// A C host linked to the component, one process per scenario, as a host application sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "hostkit/Codes.h"
#include "support/TempDir.h"

namespace {

// Runs a C host program in separate processes and judges it by the key=value lines it prints, its
// exit status, and the log and files it leaves. Scenarios that end by themselves go through
// runHost, which blocks until the process is over and gathers its results here. Scenarios that
// need a second process alive meanwhile use HoldingHost, which spawns the host in the background,
// polls its output file and ends it with a release file or a signal. Each test has a temporary
// directory of its own, so locks, logs and state files of different tests never meet.
struct HostRun {
  int status = -1;
  std::map<std::string, std::string> values;
  std::string output;
};

// The command goes through a shell: the environment text stands before the program as VAR=value
// assignments, and the arguments are unquoted, so blanks separate them. Standard error is merged
// into the output that is parsed.
HostRun runHost(const std::string& workingDirectory, const std::string& arguments,
                const std::string& environment = "") {
  HostRun run;
  const std::string command =
      "cd '" + workingDirectory + "' && " + environment + " '" + ONDRAVEL_C_HOST + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  char line[4096];
  while (pipe && fgets(line, sizeof line, pipe)) {
    std::string text(line);
    run.output += text;
    const size_t equal = text.find('=');
    // Splits at the first '=': for "ex=1,-9,0\n" equal is 2 and the newline is at 9, so 9 - 2 - 1
    // = 6 characters, "1,-9,0", are kept. A key printed twice keeps its last value.
    if (equal != std::string::npos)
      run.values[text.substr(0, equal)] = text.substr(equal + 1, text.find('\n') - equal - 1);
  }
  const int status = pipe ? pclose(pipe) : -1;
  // A shell that outlives a host killed by a signal exits with 128 + the signal itself, so both
  // branches give the same number for such a host.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class HostProcess : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

// A C host that keeps the component initialised on a working directory (its "hold" command),
// started in the background with its output in a file; killed at the end if still running.
class HoldingHost {
 public:
  HoldingHost(const testsupport::TempDir& dir, const std::string& work)
      : m_output(dir.sub("holder.out")), m_release(dir.sub("release")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must come after the open on descriptor 1: the actions run in order, and standard error would
    // otherwise copy the test's own output instead of the file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The host runs in the test's directory, where the tests look for Ondravel.log.
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    // Named variables, because argv only holds pointers into them and they have to live until
    // posix_spawn returns.
    const std::string target = dir.sub("target"), depot = dir.path() + "/";
    const char* argv[] = {ONDRAVEL_C_HOST,   "hold", work.c_str(), target.c_str(), depot.c_str(),
                          m_release.c_str(), nullptr};
    // posix_spawn returns an error number and may leave the pid unspecified on failure; -1 then
    // stands for no process in the other methods.
    if (posix_spawn(&m_pid, ONDRAVEL_C_HOST, &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~HoldingHost() {
    // The kill is followed by a wait so that no zombie stays behind. The guard skips a host
    // already waited for, and matters because ::kill with -1 would address every process the test
    // may signal.
    if (m_pid > 0) kill(SIGKILL), wait();
  }
  // A copy would kill and reap the same pid a second time.
  HoldingHost(const HoldingHost&) = delete;
  HoldingHost& operator=(const HoldingHost&) = delete;

  pid_t pid() const { return m_pid; }
  // Waits, bounded, until the host printed the line that starts with key.
  bool printed(const std::string& key) const {
    // 3000 rounds of 10 ms make about 30 seconds, after which the caller's assertion shows the
    // output so far.
    for (int i = 0; i < 3000; ++i) {
      if (output().find(key) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string output() const { return testsupport::readFile(m_output); }
  void release() const { testsupport::writeFile(m_release, ""); }
  void kill(int signal) const { ::kill(m_pid, signal); }
  // The exit status, 128 + the signal for a killed host.
  int wait() {
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
    // Once reaped, the pid may be reused by the system, so it is forgotten; a second call returns
    // -1.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::string m_output, m_release;
  pid_t m_pid = -1;
};

TEST_F(HostProcess, ASecondProcessOnTheSameWorkingDirectoryIsRefusedAndTheFirstGoesOn) {
  testsupport::writeFile(dir.sub("liste.txt"), "1\n~1.0\n~2.0\n");
  HoldingHost holder(dir, dir.sub("work"));
  ASSERT_GT(holder.pid(), 0);
  // The first host has to be through its initialisation, and so hold the lock, before the second
  // one starts.
  ASSERT_TRUE(holder.printed("result=")) << holder.output();
  EXPECT_NE(holder.output().find("result=1\n"), std::string::npos) << holder.output();

  HostRun second = runHost(dir.path(), "init " + dir.sub("work") + " " + dir.sub("target") + " " + dir.path() + "/");
  EXPECT_EQ(second.values["result"], std::to_string(code::kResultInitialisationFailed)) << second.output;
  const std::string log = testsupport::readFile(dir.sub("Ondravel.log"));
  EXPECT_NE(log.find("déjà utilisé par le processus " + std::to_string(holder.pid()) + " (verrou .ondravel.lock)"),
            std::string::npos)
      << log;
  // Another working directory is another lock.
  HostRun elsewhere =
      runHost(dir.path(), "init " + dir.sub("work2") + " " + dir.sub("target2") + " " + dir.path() + "/");
  EXPECT_EQ(elsewhere.values["result"], std::to_string(code::kResultSuccess)) << elsewhere.output;

  // The first host initialises again on its directory and works on, untouched by the refusal.
  holder.release();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_NE(holder.output().find("again=1\ncount=1\n"), std::string::npos) << holder.output();
  HostRun after = runHost(dir.path(), "init " + dir.sub("work") + " " + dir.sub("target") + " " + dir.path() + "/");
  EXPECT_EQ(after.values["result"], std::to_string(code::kResultSuccess)) << "released at closeOndravel";
}

// SIGKILL leaves the host no chance to clean up, so the next success shows that the lock depends
// neither on an orderly close nor on the absence of its file.
TEST_F(HostProcess, TheLockOfAKilledProcessIsGone) {
  HoldingHost holder(dir, dir.sub("work"));
  ASSERT_TRUE(holder.printed("result=1")) << holder.output();
  holder.kill(SIGKILL);
  EXPECT_EQ(holder.wait(), 128 + SIGKILL);
  HostRun next = runHost(dir.path(), "init " + dir.sub("work") + " " + dir.sub("target") + " " + dir.path() + "/");
  EXPECT_EQ(next.values["result"], std::to_string(code::kResultSuccess)) << next.output;
  EXPECT_TRUE(testsupport::fileExists(dir.sub("work/.ondravel.lock"))) << "the file stays; its lock went";
}

TEST_F(HostProcess, BeforeAnyInitialisationTheResultIsZero) {
  HostRun run = runHost(dir.path(), "fresh");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.values["result"], std::to_string(code::kResultNothingYet));
}

TEST_F(HostProcess, AWorkingDirectoryThatCannotBeCreatedGivesMinus1000) {
  // A regular file stands where a parent directory is needed, so the creation fails whatever the
  // user's permissions.
  testsupport::writeFile(dir.sub("plain-file"), "x");
  HostRun run = runHost(dir.path(), "init " + dir.sub("plain-file/work") + " " + dir.sub("target"));
  // The host itself exits normally; the failure is reported through the result code only.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.values["result"], std::to_string(code::kResultInitialisationFailed));
  // The rest of the initialisation still ran: the target directory was not needed for the code.
  const std::string log = testsupport::readFile(dir.sub("Ondravel.log"));
  EXPECT_NE(log.find("Erreur setDirectories(), création Zone1"), std::string::npos) << log;
  EXPECT_NE(log.find("Erreur setDirectories"), std::string::npos);
  EXPECT_NE(log.find("Code Retour API : -01000"), std::string::npos);
}

TEST_F(HostProcess, ACompleteInitialisationSucceedsAndCreatesTheZones) {
  // The parents a and a/b do not exist yet, so the target needs its whole path created.
  HostRun run = runHost(dir.path(), "init " + dir.sub("work") + " " + dir.sub("a/b/target") + " " + dir.path());
  EXPECT_EQ(run.values["result"], std::to_string(code::kResultSuccess)) << run.output;
  EXPECT_TRUE(testsupport::fileExists(dir.sub("work/MajListe")));
  EXPECT_TRUE(testsupport::fileExists(dir.sub("a/b/target")));
}

TEST_F(HostProcess, TheVersionTextHasTheWindowsForm) {
  HostRun run = runHost(dir.path(), "version");
  // "M, m, p, b": four numbers separated by a comma and a blank.
  const std::string version = run.values["version"];
  int numbers[4] = {-1, -1, -1, -1};
  char tail = 0;
  // The final %c catches anything after the fourth number: "1, 2, 3, 4" gives a count of 4, "1, 2,
  // 3, 4b" gives 5.
  EXPECT_EQ(std::sscanf(version.c_str(), "%d, %d, %d, %d%c", &numbers[0], &numbers[1], &numbers[2], &numbers[3], &tail),
            4)
      << run.output;
  // sscanf also accepts missing blanks and leading zeros: "1,2, 03, 4" scans as four numbers but
  // differs from the rebuilt "1, 2, 3, 4".
  EXPECT_EQ(version, std::to_string(numbers[0]) + ", " + std::to_string(numbers[1]) + ", " +
                         std::to_string(numbers[2]) + ", " + std::to_string(numbers[3]));
}

TEST_F(HostProcess, AnUnknownTargetEndsTheRunWithMinus9AndRecordsTheTarget) {
  HostRun run =
      runHost(dir.path(), "download " + dir.sub("work") + " " + dir.sub("target") + " " + dir.path() + " 9.9");
  // The download does start; the refusal of 9.9 arrives afterwards as the run's result.
  EXPECT_EQ(run.values["started"], "1") << run.output;
  EXPECT_EQ(run.values["result"], std::to_string(code::kTargetNotListed));
  EXPECT_EQ(run.values["ex"], "1,-9,0");
  const std::string state = testsupport::readFile(dir.sub("work/Kestrand.dat"));
  EXPECT_NE(state.find("VERSION_CIBLE=9.9\n"), std::string::npos) << state;
  EXPECT_EQ(state.find("FIN_OK"), std::string::npos) << state;
}

TEST_F(HostProcess, AHostThatExitsDuringARunDoesNotCrash) {
  // A large local package keeps the download thread busy while the host leaves without closing.
  testsupport::writeFile(dir.sub("liste.txt"), "1\n~1.0\n~2.0\n");
  // truncate makes a sparse file: it reads as 512 MiB but takes hardly any disk space.
  testsupport::run("truncate -s 512M " + dir.sub("inter2_0.zip"));
  // The thread is left running on purpose: a thread-leak report would only restate that.
  HostRun run =
      runHost(dir.path(), "exit-during-run " + dir.sub("work") + " " + dir.sub("target") + " " + dir.path() + "/ 2.0",
              "TSAN_OPTIONS=\"$TSAN_OPTIONS report_thread_leaks=0\"");
  EXPECT_EQ(run.values["count"], "1") << run.output;
  // A crash would show here as 128 + the signal, for example 139 for a segmentation fault.
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(HostProcess, AHostThatUnloadsTheLibraryDuringARunDoesNotCrash) {
  testsupport::writeFile(dir.sub("liste.txt"), "1\n~1.0\n~2.0\n");
  testsupport::run("truncate -s 512M " + dir.sub("inter2_0.zip"));
  // The library's path is the last argument, which lets the host load and unload it at run time
  // while the large package is being processed.
  HostRun run = runHost(
      dir.path(),
      "unload-during-run " + dir.sub("work") + " " + dir.sub("target") + " " + dir.path() + "/ 2.0 " + ONDRAVEL_LIBRARY,
      "TSAN_OPTIONS=\"$TSAN_OPTIONS report_thread_leaks=0\"");
  EXPECT_EQ(run.values["count"], "1") << run.output;
  EXPECT_EQ(run.values["unloaded"], "1") << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace

#include "base/C_Logger.h"

#include <gtest/gtest.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/patternlayout.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "support/TempDir.h"

namespace {

// Each case builds the logger afresh in a child process, from a configuration of its own.
class C_LoggerConstruction : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static void buildLoggerFrom(const std::string& directory) {
    log4cxx::LogManager::resetConfiguration();
    C_Logger::releaseInstance();
    C_Logger::setConfigDirectory(directory);
    C_Logger* logger = C_Logger::getInstance();
    logger->logInfo(logmsg::ordinary("C_LoggerTest", "une ligne"));
    const bool ready = logger->isReady();
    C_Logger::releaseInstance();
    log4cxx::LogManager::shutdown();
    std::exit(ready ? 0 : 3);
  }

  // As on a full disk: the log file takes no byte more, and each write fails instead of ending
  // the process. Logging must go on without an exception.
  static void logWithoutRoom(const std::string& directory) {
    log4cxx::LogManager::resetConfiguration();
    C_Logger::releaseInstance();
    C_Logger::setConfigDirectory(directory);
    C_Logger* logger = C_Logger::getInstance();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit bound{};
    getrlimit(RLIMIT_FSIZE, &bound);
    bound.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &bound);
    for (int i = 0; i < 3; ++i) logger->logError(logmsg::ordinary("C_LoggerTest", "une ligne perdue"));
    std::exit(logger->isReady() ? 0 : 3);
  }

  static std::string appender(const std::string& name, const std::string& file, const std::string& pattern) {
    return "<appender name=\"" + name + "\" class=\"org.apache.log4j.FileAppender\"><param name=\"File\" value=\"" +
           file + "\"/><layout class=\"org.apache.log4j.PatternLayout\"><param name=\"ConversionPattern\" value=\"" +
           pattern + "\"/></layout></appender>";
  }

  static std::string configText(const std::string& appenders, const std::string& refs) {
    return "<?xml version=\"1.0\"?><log4j:configuration xmlns:log4j=\"http://jakarta.apache.org/log4j/\">" + appenders +
           "<logger name=\"Ondravel\"><level value=\"all\"/>" + refs + "</logger></log4j:configuration>";
  }

  static void writeConfig(const std::string& directory, const std::string& appenders, const std::string& refs) {
    testsupport::writeFile(directory + "/LogOndravel.xml", configText(appenders, refs));
  }

  // Both appenders, the first naming the log file "<stem>.log".
  static std::string twoAppenders(const std::string& directory, const std::string& stem) {
    return configText(appender("OndravelAppender1", directory + "/" + stem + ".log", "first %m%n") +
                          appender("OndravelAppender2", directory + "/" + stem + "-other.log", "second %p %m%n"),
                      "<appender-ref ref=\"OndravelAppender1\"/><appender-ref ref=\"OndravelAppender2\"/>");
  }

  // The child process runs the test body again: a case that reads what the child wrote needs a
  // directory that is the same in both processes.
  static std::string freshCaseDirectory(const std::string& name) {
    const std::string path = std::string(ONDRAVEL_BINARY_DIR) + "/" + name;
    testsupport::run("rm -rf " + path + " && mkdir -p " + path);
    return path;
  }

  static constexpr int kLoggingThreads = 4;
  static constexpr int kRounds = 8;
  static constexpr int kMaxLinesPerThread = 200000;

  static std::string roundStem(int round) { return "round" + std::to_string(round); }

  // The new configuration replaces the old one in one step, as an editor's save does, with a time
  // stamp of its own: the file system's clock need not tick between two rounds.
  static void installRound(const std::string& directory, int round) {
    const std::string path = directory + "/" + C_Logger::kConfigFileName;
    const std::string staged = path + ".new";
    testsupport::writeFile(staged, twoAppenders(directory, roundStem(round)));
    const auto stamp = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(round);
    std::filesystem::last_write_time(staged, stamp);
    std::filesystem::rename(staged, path);
  }

  // True once the second appender writes to the file that the round's configuration names.
  static bool waitForRound(const std::string& directory, int round) {
    const std::string file = directory + "/" + roundStem(round) + ".log";
    for (int i = 0; i < 2000; ++i) {
      if (testsupport::readFile(file).find("second ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Threads that log numbered lines, "t<thread> n<line>", until stopped.
  class LoggingThreads {
   public:
    explicit LoggingThreads(C_Logger* logger) {
      for (int t = 0; t < kLoggingThreads; ++t) {
        m_threads.emplace_back([this, logger, t] {
          int n = 0;
          for (; n < kMaxLinesPerThread && !m_stop.load(); ++n)
            logger->logInfo(logmsg::ordinary("C_LoggerTest", "t" + std::to_string(t) + " n" + std::to_string(n)));
          m_counts[t] = n;
        });
      }
    }
    // The number of lines each thread logged.
    std::vector<int> stop() {
      m_stop = true;
      for (std::thread& thread : m_threads) thread.join();
      m_threads.clear();
      return m_counts;
    }
    ~LoggingThreads() { stop(); }

   private:
    std::atomic<bool> m_stop{false};
    std::vector<int> m_counts = std::vector<int>(kLoggingThreads, 0);
    std::vector<std::thread> m_threads;
  };

  // A logger built from the configuration of round 0, whose watch looks every 2 ms.
  static C_Logger* watchedLogger(const std::string& directory) {
    log4cxx::LogManager::resetConfiguration();
    C_Logger::releaseInstance();
    C_Logger::setConfigDirectory(directory);
    C_Logger::setWatchInterval(std::chrono::milliseconds(2));
    installRound(directory, 0);
    return C_Logger::getInstance();
  }

  // Threads log while the configuration is rewritten round after round; the number of lines
  // each thread logged goes to "counts".
  static void logWhileTheConfigurationChanges(const std::string& directory) {
    LoggingThreads threads(watchedLogger(directory));
    bool applied = waitForRound(directory, 0);
    for (int round = 1; applied && round < kRounds; ++round) {
      installRound(directory, round);
      applied = waitForRound(directory, round);
    }
    const std::vector<int> counts = threads.stop();
    C_Logger::releaseInstance();
    log4cxx::LogManager::shutdown();
    std::ostringstream written;
    for (int count : counts) written << count << ' ';
    testsupport::writeFile(directory + "/counts", written.str());
    std::exit(applied ? 0 : 4);
  }

  // A host that logs through its own root appender to "host.log"; the component's configuration
  // is taken up and then changed. The host's line after the change must still reach its file.
  static void hostLogsAcrossAChange(const std::string& directory) {
    C_Logger* component = watchedLogger(directory);
    const log4cxx::LayoutPtr layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("host %m%n"));
    log4cxx::Logger::getRootLogger()->addAppender(
        std::make_shared<log4cxx::FileAppender>(layout, directory + "/host.log", false));
    LoggingThreads threads(component);
    bool applied = waitForRound(directory, 0);
    if (applied) {
      installRound(directory, 1);
      applied = waitForRound(directory, 1);
    }
    threads.stop();
    LOG4CXX_INFO(log4cxx::Logger::getLogger("host"), "after the change");
    C_Logger::releaseInstance();
    log4cxx::LogManager::shutdown();
    std::exit(applied ? 0 : 4);
  }

  // Logging is closed while threads log; then the configuration changes.
  static void closeWhileThreadsLog(const std::string& directory) {
    LoggingThreads threads(watchedLogger(directory));
    const bool applied = waitForRound(directory, 0);
    C_Logger::closeForExit();
    const std::string closedLog = testsupport::readFile(directory + "/round0.log");
    installRound(directory, 1);
    // Many watch intervals, while the threads go on logging.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    threads.stop();
    const bool quiet = testsupport::readFile(directory + "/round0.log") == closedLog &&
                       !testsupport::fileExists(directory + "/round1.log");
    C_Logger::releaseInstance();
    std::exit(!applied ? 4 : quiet ? 0 : 5);
  }
};

TEST_F(C_LoggerConstruction, WithoutConfigurationTheFirstAppenderIsMissing) {
  testsupport::TempDir dir;
  EXPECT_EXIT(buildLoggerFrom(dir.path()), ::testing::ExitedWithCode(3), "First Appender is NULL !!!");
}

TEST_F(C_LoggerConstruction, WithoutSecondAppenderConstructionStops) {
  testsupport::TempDir dir;
  writeConfig(dir.path(), appender("OndravelAppender1", dir.sub("a.log"), "%m%n"),
              "<appender-ref ref=\"OndravelAppender1\"/>");
  EXPECT_EXIT(buildLoggerFrom(dir.path()), ::testing::ExitedWithCode(3), "Second Appender is NULL !!!");
}

TEST_F(C_LoggerConstruction, TheSecondAppenderWritesToTheFirstAppendersFileInItsOwnLayout) {
  const std::string dir = freshCaseDirectory("c_logger_case");
  testsupport::writeFile(dir + "/LogOndravel.xml", twoAppenders(dir, "named"));
  EXPECT_EXIT(buildLoggerFrom(dir + "/"), ::testing::ExitedWithCode(0), "");
  const std::string log = testsupport::readFile(dir + "/named.log");
  EXPECT_NE(log.find("second INFO [C_LoggerTest]: une ligne"), std::string::npos) << log;
  EXPECT_EQ(log.find("first "), std::string::npos) << log;
}

// Each change of the configuration is taken up while threads log: every line lands exactly once,
// whole and in the second appender's layout, in one of the files the configurations named.
TEST_F(C_LoggerConstruction, RewritingTheConfigurationWhileThreadsLogLosesNoLine) {
  const std::string dir = freshCaseDirectory("c_logger_watch");
  EXPECT_EXIT(logWhileTheConfigurationChanges(dir), ::testing::ExitedWithCode(0), "");
  std::istringstream written(testsupport::readFile(dir + "/counts"));
  std::vector<std::vector<int>> seen(kLoggingThreads);
  for (int t = 0; t < kLoggingThreads; ++t) {
    int count = -1;
    written >> count;
    ASSERT_GT(count, 0) << "thread " << t;
    seen[t].assign(count, 0);
  }
  for (int round = 0; round < kRounds; ++round) {
    std::istringstream log(testsupport::readFile(dir + "/" + roundStem(round) + ".log"));
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
      int t = -1;
      int n = -1;
      char end = 0;
      const bool whole = std::sscanf(line.c_str(), "second INFO [C_LoggerTest]: t%d n%d%c", &t, &n, &end) == 2;
      ASSERT_TRUE(whole && t >= 0 && t < kLoggingThreads && n >= 0 && n < static_cast<int>(seen[t].size()))
          << roundStem(round) << ": " << line;
      ++seen[t][n];
    }
    EXPECT_GT(lines, 0) << roundStem(round);
  }
  for (int t = 0; t < kLoggingThreads; ++t) {
    for (size_t n = 0; n < seen[t].size(); ++n) ASSERT_EQ(seen[t][n], 1) << "t" << t << " n" << n;
  }
}

// The component changes its own logger only: a host's root appender keeps writing.
TEST_F(C_LoggerConstruction, AChangeOfTheConfigurationKeepsTheHostsOwnAppenders) {
  const std::string dir = freshCaseDirectory("c_logger_host");
  EXPECT_EXIT(hostLogsAcrossAChange(dir), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(testsupport::readFile(dir + "/host.log").find("host after the change"), std::string::npos);
}

TEST_F(C_LoggerConstruction, ALineTheLogFileCannotTakeIsLostAndLoggingGoesOn) {
  testsupport::TempDir dir;
  writeConfig(dir.path(),
              appender("OndravelAppender1", dir.sub("full.log"), "%m%n") +
                  appender("OndravelAppender2", dir.sub("other.log"), "%m%n"),
              "<appender-ref ref=\"OndravelAppender1\"/><appender-ref ref=\"OndravelAppender2\"/>");
  EXPECT_EXIT(logWithoutRoom(dir.path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testsupport::readFile(dir.sub("full.log")), "");
}

// The lines being written when logging closes are complete on return, and nothing of log4cxx
// runs after: no later line, no change of configuration.
TEST_F(C_LoggerConstruction, AfterClosingForExitNoLineIsWrittenAndNoChangeIsTakenUp) {
  const std::string dir = freshCaseDirectory("c_logger_close");
  EXPECT_EXIT(closeWhileThreadsLog(dir), ::testing::ExitedWithCode(0), "");
}

TEST(C_Logger, ConfigDirectoryGetsOneTrailingSeparator) {
  C_Logger::setConfigDirectory("");
  EXPECT_EQ(C_Logger::getConfigDirectory(), "./");
  C_Logger::setConfigDirectory("/opt/app");
  EXPECT_EQ(C_Logger::getConfigDirectory(), "/opt/app/");
  C_Logger::setConfigDirectory("C:\\app\\");
  EXPECT_EQ(C_Logger::getConfigDirectory(), "C:\\app\\");
}

TEST(LogForms, ErrorReportNamesSourceLineAndOperation) {
  EXPECT_EQ(logmsg::report("Src/manager/CGestionMaj.cpp", 42, "CGestionMaj::setDirectories", "Erreur"),
            "[Src/manager/CGestionMaj.cpp (42) CGestionMaj::setDirectories]: Erreur");
  EXPECT_EQ(logmsg::entry("CGestionMaj::downloadUntil"),
            "[CGestionMaj::downloadUntil]: <-- CGestionMaj::downloadUntil");
}

TEST(LogForms, UntrustedTextCannotForgeALine) {
  struct Case {
    const char* input;
    const char* logged;
  };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"evil\n[CGestionMaj::downloadUntil]: forged", "evil\\x0A[CGestionMaj::downloadUntil]: forged"},
      {"cr\rtab\tesc\x1b[2J", "cr\\x0Dtab\\x09esc\\x1B[2J"},
      {"del\x7f", "del\\x7F"},
      {"\xc3\xa9t\xc3\xa9 dir\\file", "\xc3\xa9t\xc3\xa9 dir\\file"},
  };
  for (const Case& c : cases) EXPECT_EQ(logmsg::escaped(c.input), c.logged) << c.input;
  EXPECT_EQ(logmsg::escaped(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace

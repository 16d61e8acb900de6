#include "base/C_Logger.h"

#include <gtest/gtest.h>
#include <log4cxx/logmanager.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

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
    return "<appender name=\"" + name + "\" class=\"org.apache.log4j.FileAppender\"><param name=\"File\" value=\"" + file +
           "\"/><layout class=\"org.apache.log4j.PatternLayout\"><param name=\"ConversionPattern\" value=\"" + pattern +
           "\"/></layout></appender>";
  }

  static void writeConfig(const std::string& directory, const std::string& appenders, const std::string& refs) {
    testsupport::writeFile(directory + "/LogOndravel.xml",
                           "<?xml version=\"1.0\"?><log4j:configuration xmlns:log4j=\"http://jakarta.apache.org/log4j/\">" +
                               appenders + "<logger name=\"Ondravel\"><level value=\"all\"/>" + refs +
                               "</logger></log4j:configuration>");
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
  // The child process runs this body again: the directory must be the same in both processes.
  struct FixedDir {
    std::string path() const { return std::string(ONDRAVEL_BINARY_DIR) + "/c_logger_case"; }
    std::string sub(const std::string& name) const { return path() + "/" + name; }
  } dir;
  testsupport::run("rm -rf " + dir.path() + " && mkdir -p " + dir.path());
  writeConfig(dir.path(),
              appender("OndravelAppender1", dir.sub("named.log"), "first %m%n") +
                  appender("OndravelAppender2", dir.sub("other.log"), "second %p %m%n"),
              "<appender-ref ref=\"OndravelAppender1\"/><appender-ref ref=\"OndravelAppender2\"/>");
  EXPECT_EXIT(buildLoggerFrom(dir.path() + "/"), ::testing::ExitedWithCode(0), "");
  const std::string log = testsupport::readFile(dir.sub("named.log"));
  EXPECT_NE(log.find("second INFO [C_LoggerTest]: une ligne"), std::string::npos) << log;
  EXPECT_EQ(log.find("first "), std::string::npos) << log;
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
  EXPECT_EQ(logmsg::entry("CGestionMaj::downloadUntil"), "[CGestionMaj::downloadUntil]: <-- CGestionMaj::downloadUntil");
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

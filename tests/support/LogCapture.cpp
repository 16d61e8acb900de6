/*
 * Collects log events in memory so that tests can search them. LogCapture attaches its own
 * appender to the component's logger for its lifetime; log4cxx hands each event to append, and the
 * query methods search a copy of the collected lines. configureTestLogging opens the logger to
 * every level and runs once per program.
 */
#include "support/LogCapture.h"

#include <log4cxx/basicconfigurator.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/spi/loggingevent.h>

#include "base/C_Logger.h"

namespace testsupport {

// Events may come from any thread while a test reads, so both sides take the mutex and lines()
// returns a copy.
class LogCapture::Appender : public log4cxx::AppenderSkeleton {
 public:
  void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override {
    // log4cxx keeps its strings in UTF-8, as the component writes them.
    const std::string level = event->getLevel()->toString();
    const std::string message = event->getMessage();
    const std::string thread = event->getThreadName();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back({level, message, thread});
  }
  void close() override {}
  bool requiresLayout() const override { return false; }

  std::vector<LogLine> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<LogLine> m_lines;
};

LogCapture::LogCapture() : m_appender(std::make_shared<Appender>()) {
  // Runs first, so that the logger's level already lets everything through when the appender is
  // attached.
  configureTestLogging();
  log4cxx::Logger::getLogger(C_Logger::kLoggerName)->addAppender(m_appender);
}

// The logger outlives this object and shares ownership of the appender; left attached, it would go
// on collecting.
LogCapture::~LogCapture() { log4cxx::Logger::getLogger(C_Logger::kLoggerName)->removeAppender(m_appender); }

std::vector<LogLine> LogCapture::lines() const { return m_appender->lines(); }

bool LogCapture::contains(const std::string& text, const std::string& level) const {
  for (const LogLine& line : lines()) {
    if (line.message.find(text) != std::string::npos && (level.empty() || line.level == level)) return true;
  }
  return false;
}

size_t LogCapture::count(const std::string& text) const {
  size_t n = 0;
  // Adds 1 per matching message, even when the text occurs in it twice.
  for (const LogLine& line : lines()) n += line.message.find(text) != std::string::npos;
  return n;
}

long LogCapture::indexOf(const std::string& text) const {
  // One snapshot serves the whole search. Positions count from the last clear(), so compare only
  // those taken without a clear() between them.
  std::vector<LogLine> all = lines();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].message.find(text) != std::string::npos) return static_cast<long>(i);
  }
  return -1;
}

void LogCapture::clear() { m_appender->clear(); }

void configureTestLogging() {
  // A static local is initialised once even when threads race here, so later calls, such as those
  // from further captures, change nothing.
  static const bool configured = [] {
    // The test configuration: both named file appenders writing below the build tree, every level.
    C_Logger::setConfigDirectory(std::string(ONDRAVEL_SOURCE_DIR) + "/tests/support/logconfig");
    C_Logger::getInstance();
    log4cxx::Logger::getLogger(C_Logger::kLoggerName)->setLevel(log4cxx::Level::getAll());
    return true;
  }();
  (void)configured;
}

}  // namespace testsupport

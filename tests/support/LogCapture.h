#pragma once
// Captures what the component logs to the logger "Ondravel" while the object lives.
#include <log4cxx/appenderskeleton.h>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
  std::string level;  // "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"
  std::string message;
  std::string thread;  // the thread that logged it, as log4cxx names it
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // True when some captured message contains the text (at the level, when one is given).
  bool contains(const std::string& text, const std::string& level = "") const;
  // Number of captured messages that contain the text.
  size_t count(const std::string& text) const;
  // Position of the first message containing the text, or -1.
  long indexOf(const std::string& text) const;
  void clear();

 private:
  class Appender;
  std::shared_ptr<Appender> m_appender;
};

// Makes the component's logger log every level into the capture even without a configuration
// file: called once per test program before the first log line.
void configureTestLogging();

}  // namespace testsupport

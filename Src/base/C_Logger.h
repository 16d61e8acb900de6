#pragma once
// The process-wide logger: a thin wrapper over the log4cxx logger "Ondravel", configured from
// "LogOndravel.xml" in the configuration directory (the component's own directory).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class C_Logger {
 public:
  static C_Logger* getInstance();
  static void releaseInstance();
  // An empty directory becomes "./"; otherwise a separator is appended when missing.
  static void setConfigDirectory(const std::string& directory);
  static std::string getConfigDirectory();

  void logTrace(const std::string& message);
  void logDebug(const std::string& message);
  void logInfo(const std::string& message);
  void logWarn(const std::string& message);
  void logError(const std::string& message);
  void logFatal(const std::string& message);
  bool isReady() const { return m_ready; }

  enum class Level { kTrace, kDebug, kInfo, kWarn, kError, kFatal };
  struct HeldLine {
    Level level;
    std::string message;
  };
  using HeldLines = std::vector<HeldLine>;
  // While a hold lives, the lines its thread logs go into its list instead of the log, so that
  // work done on several threads at once can be logged afterwards in the order it stands in
  // (the ZIP unpacking's entries). Holds nest: the innermost one takes the lines.
  class LineHold {
   public:
    explicit LineHold(HeldLines& lines);
    ~LineHold();
    LineHold(const LineHold&) = delete;
    LineHold& operator=(const LineHold&) = delete;

   private:
    HeldLines* m_previous;
  };
  // Logs held lines now, in their order, as if they were logged here.
  void logHeld(const HeldLines& lines);
  // Stops all logging for the rest of the process and waits for the messages being written and for
  // a change of configuration in progress; none starts after. At exit the host's threads outlive
  // log4cxx's own static objects: a download thread still running then must not reach log4cxx.
  static void closeForExit();

  static constexpr const char* kConfigFileName = "LogOndravel.xml";
  static constexpr const char* kLoggerName = "Ondravel";
  static constexpr const char* kFirstAppenderName = "OndravelAppender1";
  static constexpr const char* kSecondAppenderName = "OndravelAppender2";
  // How often the configuration file is checked for changes, as log4cxx's own watch does.
  static constexpr std::chrono::milliseconds kWatchInterval{60000};
  // Tests check more often; the watch takes the interval at its next check.
  static void setWatchInterval(std::chrono::milliseconds interval);

  ~C_Logger();

 private:
  C_Logger();
  bool configure();
  void watchConfiguration();
  void reconfigure();
  void forward(Level level, const std::string& message);
  // The gate between the lines being written and what may not run beside them: a change of
  // configuration, and the end of the process. A line passes it without a lock.
  static bool enterLine();
  static void leaveLine();
  static bool holdLines();
  static void releaseLines();
  static bool waitForGate(uint32_t busy);
  // The log4cxx side, kept out of this header, which every layer includes.
  struct Backend;
  std::unique_ptr<Backend> m_backend;
  std::atomic<bool> m_ready{false};
  std::string m_configPath;
  std::filesystem::file_time_type m_configTime;
  std::mutex m_watchMutex;
  std::condition_variable m_watchWakeUp;
  bool m_stopWatching = false;
  std::thread m_watcher;
  static std::atomic<C_Logger*> s_instance;
  // The number of lines being written, with the flags kReconfiguring and kClosed.
  static std::atomic<uint32_t> s_gate;
  static std::atomic<std::chrono::milliseconds::rep> s_watchInterval;
};

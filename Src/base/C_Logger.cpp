#include "base/C_Logger.h"

#include <Poco/Mutex.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/xml/domconfigurator.h>

#include <exception>
#include <iostream>
#include <mutex>

#include "platform/Paths.h"

std::atomic<C_Logger*> C_Logger::s_instance{nullptr};
std::atomic<bool> C_Logger::s_closed{false};
std::atomic<int> C_Logger::s_inFlight{0};

namespace {
// The load hook runs before the library's static objects are built and the unload hook after they
// are gone: what the hooks use is built on first use and never destroyed.
// Guards only the creation of the logger instance.
Poco::Mutex& loggerMutex() {
  static Poco::Mutex* const mutex = new Poco::Mutex();
  return *mutex;
}
std::mutex& directoryMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}
std::string& configDirectory() {
  static std::string* const directory = new std::string();
  return *directory;
}

log4cxx::FileAppenderPtr fileAppender(const log4cxx::LoggerPtr& logger, const char* name) {
  return log4cxx::cast<log4cxx::FileAppender>(logger->getAppender(LOG4CXX_STR(name)));
}
}  // namespace

C_Logger* C_Logger::getInstance() {
  C_Logger* instance = s_instance.load(std::memory_order_acquire);
  if (instance) return instance;
  Poco::Mutex::ScopedLock lock(loggerMutex());
  instance = s_instance.load(std::memory_order_relaxed);
  if (!instance) {
    instance = new C_Logger();
    s_instance.store(instance, std::memory_order_release);
  }
  return instance;
}

void C_Logger::releaseInstance() {
  Poco::Mutex::ScopedLock lock(loggerMutex());
  delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

void C_Logger::setConfigDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(directoryMutex());
  if (directory.empty()) {
    configDirectory() = std::string(".") + platform::kPathSeparator;
  } else if (!platform::isPathSeparator(directory.back())) {
    configDirectory() = directory + platform::kPathSeparator;
  } else {
    configDirectory() = directory;
  }
}

std::string C_Logger::getConfigDirectory() {
  std::lock_guard<std::mutex> lock(directoryMutex());
  return configDirectory();
}

C_Logger::C_Logger() : m_configPath(getConfigDirectory() + kConfigFileName) {
  try {
    std::error_code ignored;
    m_configTime = std::filesystem::last_write_time(m_configPath, ignored);
    m_ready = configure();
    if (m_ready) m_watcher = std::thread(&C_Logger::watchConfiguration, this);
  } catch (...) {
    std::cerr << "\nException in C_Logger constructor !!!" << std::endl;
    m_ready = false;
  }
}

C_Logger::~C_Logger() {
  {
    std::lock_guard<std::mutex> lock(m_watchMutex);
    m_stopWatching = true;
  }
  m_watchWakeUp.notify_all();
  if (m_watcher.joinable()) m_watcher.join();
}

// Later edits of the configuration take effect while the component runs. The watch is ours, not
// log4cxx's configureAndWatch: the watchdog of log4cxx 1.0 deadlocks the process at exit.
void C_Logger::watchConfiguration() {
  std::unique_lock<std::mutex> lock(m_watchMutex);
  while (!m_watchWakeUp.wait_for(lock, kWatchInterval, [this] { return m_stopWatching; })) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(m_configPath, error);
    if (error || time == m_configTime || s_closed) continue;
    m_configTime = time;
    try {
      log4cxx::LogManager::resetConfiguration();
      configure();
    } catch (...) {
      std::cerr << "\nException in C_Logger configuration watch !!!" << std::endl;
    }
  }
}

// The configuration names the log file in its first appender; the second appender, with its own
// layout and policy, takes that file name over and is the one that writes.
bool C_Logger::configure() {
  log4cxx::xml::DOMConfigurator::configure(m_configPath);
  m_logger = log4cxx::LogManager::exists(kLoggerName);
  if (!m_logger) {
    std::cerr << "\nLogger is NULL !!!" << std::endl;
    return false;
  }
  log4cxx::FileAppenderPtr first = fileAppender(m_logger, kFirstAppenderName);
  if (!first) {
    std::cerr << "\nFirst Appender is NULL !!!" << std::endl;
    return false;
  }
  const log4cxx::LogString fileName = first->getFile();
  if (fileName.empty()) {
    std::cerr << "\nFile name is empty !!!" << std::endl;
    return false;
  }
  log4cxx::FileAppenderPtr second = fileAppender(m_logger, kSecondAppenderName);
  if (!second) {
    std::cerr << "\nSecond Appender is NULL !!!" << std::endl;
    return false;
  }
  m_logger->removeAppender(first);
  second->setFile(fileName);
  log4cxx::helpers::Pool pool;
  second->activateOptions(pool);
  return true;
}

// Messages are UTF-8 and so are log4cxx's strings here: they are handed over as they are, never
// through the host's locale.
static_assert(LOG4CXX_LOGCHAR_IS_UTF8, "log4cxx must keep its strings in UTF-8");

// Nothing of log4cxx, not even a level, is touched outside the in-flight window. A line the log
// file cannot take (a full disk: log4cxx throws its IOException) is lost; it never breaks off the
// work that logs it.
void C_Logger::forward(log4cxx::LevelPtr (*level)(), const std::string& message) {
  s_inFlight.fetch_add(1);
  try {
    if (!s_closed.load() && m_ready) {
      const log4cxx::LevelPtr threshold = level();
      if (m_logger->isEnabledFor(threshold)) m_logger->forcedLogLS(threshold, message, LOG4CXX_LOCATION);
    }
  } catch (const std::exception&) {
  }
  s_inFlight.fetch_sub(1);
}

void C_Logger::closeForExit() {
  s_closed.store(true);
  // Bounded: a message takes microseconds to write.
  for (int i = 0; i < 10000 && s_inFlight.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void C_Logger::logTrace(const std::string& message) { forward(&log4cxx::Level::getTrace, message); }
void C_Logger::logDebug(const std::string& message) { forward(&log4cxx::Level::getDebug, message); }
void C_Logger::logInfo(const std::string& message) { forward(&log4cxx::Level::getInfo, message); }
void C_Logger::logWarn(const std::string& message) { forward(&log4cxx::Level::getWarn, message); }
void C_Logger::logError(const std::string& message) { forward(&log4cxx::Level::getError, message); }
void C_Logger::logFatal(const std::string& message) { forward(&log4cxx::Level::getFatal, message); }

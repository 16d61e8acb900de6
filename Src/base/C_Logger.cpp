#include "base/C_Logger.h"

#include <Poco/Mutex.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/xml/domconfigurator.h>

#include <exception>
#include <iostream>
#include <mutex>
#include <utility>

#include "base/LeftoverLog.h"
#include "platform/Paths.h"

struct C_Logger::Backend {
  log4cxx::LoggerPtr logger;
};

std::atomic<C_Logger*> C_Logger::s_instance{nullptr};
std::atomic<uint32_t> C_Logger::s_gate{0};
std::atomic<std::chrono::milliseconds::rep> C_Logger::s_watchInterval{C_Logger::kWatchInterval.count()};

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

constexpr uint32_t kReconfiguring = 1u << 30;
constexpr uint32_t kClosed = 1u << 31;
constexpr uint32_t kLinesMask = kReconfiguring - 1;

// The levels of C_Logger::Level, in its order.
log4cxx::LevelPtr (*const kLevels[])() = {&log4cxx::Level::getTrace, &log4cxx::Level::getDebug,
                                          &log4cxx::Level::getInfo,  &log4cxx::Level::getWarn,
                                          &log4cxx::Level::getError, &log4cxx::Level::getFatal};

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

void C_Logger::setWatchInterval(std::chrono::milliseconds interval) { s_watchInterval.store(interval.count()); }

C_Logger::C_Logger() : m_backend(std::make_unique<Backend>()), m_configPath(getConfigDirectory() + kConfigFileName) {
  // The seam cannot log: the leftovers it finds in the zones reach the log through this notice.
  platform::setLeftoverNotice(&leftoverlog::logLeftover);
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
  const auto stopped = [this] { return m_stopWatching; };
  while (!m_watchWakeUp.wait_for(lock, std::chrono::milliseconds(s_watchInterval.load()), stopped)) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(m_configPath, error);
    // Lines that do not end in time leave the change to the next check.
    if (error || time == m_configTime || !holdLines()) continue;
    m_configTime = time;
    reconfigure();
    releaseLines();
  }
}

// log4cxx takes a new configuration in several steps (levels, appenders closed and rebuilt, the
// file handed to the second appender) that a line written meanwhile would race or lose: it runs
// while no line is being written. Only the component's logger is rebuilt: a reset of log4cxx's
// whole configuration would take the host's own loggers and appenders away.
void C_Logger::reconfigure() {
  try {
    if (m_backend->logger) m_backend->logger->removeAllAppenders();
    configure();
  } catch (...) {
    std::cerr << "\nException in C_Logger configuration watch !!!" << std::endl;
  }
}

// The configuration names the log file in its first appender; the second appender, with its own
// layout and policy, takes that file name over and is the one that writes.
bool C_Logger::configure() {
  log4cxx::xml::DOMConfigurator::configure(m_configPath);
  const log4cxx::LoggerPtr logger = log4cxx::LogManager::exists(kLoggerName);
  if (!logger) {
    std::cerr << "\nLogger is NULL !!!" << std::endl;
    return false;
  }
  // Once ready, the logger stays one that lines can be written to, whatever a later change brings.
  m_backend->logger = logger;
  log4cxx::FileAppenderPtr first = fileAppender(logger, kFirstAppenderName);
  if (!first) {
    std::cerr << "\nFirst Appender is NULL !!!" << std::endl;
    return false;
  }
  const log4cxx::LogString fileName = first->getFile();
  if (fileName.empty()) {
    std::cerr << "\nFile name is empty !!!" << std::endl;
    return false;
  }
  log4cxx::FileAppenderPtr second = fileAppender(logger, kSecondAppenderName);
  if (!second) {
    std::cerr << "\nSecond Appender is NULL !!!" << std::endl;
    return false;
  }
  logger->removeAppender(first);
  second->setFile(fileName);
  log4cxx::helpers::Pool pool;
  second->activateOptions(pool);
  return true;
}

namespace {
// The hold of the calling thread's lines (LineHold); null while they go to the log.
thread_local C_Logger::HeldLines* t_heldLines = nullptr;
}  // namespace

C_Logger::LineHold::LineHold(HeldLines& lines) : m_previous(std::exchange(t_heldLines, &lines)) {}

C_Logger::LineHold::~LineHold() { t_heldLines = m_previous; }

void C_Logger::logHeld(const HeldLines& lines) {
  for (const HeldLine& line : lines) forward(line.level, line.message);
}

// Messages are UTF-8 and so are log4cxx's strings here: they are handed over as they are, never
// through the host's locale.
static_assert(LOG4CXX_LOGCHAR_IS_UTF8, "log4cxx must keep its strings in UTF-8");

// Nothing of log4cxx, not even a level, is touched outside the gate. A line the log file cannot
// take (a full disk: log4cxx throws its IOException) is lost; it never breaks off the work that
// logs it.
void C_Logger::forward(Level level, const std::string& message) {
  if (t_heldLines) {
    t_heldLines->push_back({level, message});
    return;
  }
  if (!m_ready || !enterLine()) return;
  try {
    const log4cxx::LevelPtr threshold = kLevels[static_cast<int>(level)]();
    const log4cxx::LoggerPtr& logger = m_backend->logger;
    if (logger->isEnabledFor(threshold)) logger->forcedLogLS(threshold, message, LOG4CXX_LOCATION);
  } catch (const std::exception&) {
  }
  leaveLine();
}

// False once logging is closed. While the configuration changes, the line waits for the new one
// (the change itself is bounded: see holdLines).
bool C_Logger::enterLine() {
  for (;;) {
    const uint32_t gate = s_gate.fetch_add(1);
    if ((gate & (kReconfiguring | kClosed)) == 0) return true;
    s_gate.fetch_sub(1);
    if (gate & kClosed) return false;
    waitForGate(kReconfiguring);
  }
}

void C_Logger::leaveLine() { s_gate.fetch_sub(1); }

// Stops new lines and waits for those being written; false, with lines flowing again, when
// logging is closed or the lines did not end in time.
bool C_Logger::holdLines() {
  if ((s_gate.fetch_or(kReconfiguring) & kClosed) == 0 && waitForGate(kLinesMask)) return true;
  releaseLines();
  return false;
}

void C_Logger::releaseLines() { s_gate.fetch_and(~kReconfiguring); }

// True once none of the busy bits is set. Bounded: a line takes microseconds to write.
bool C_Logger::waitForGate(uint32_t busy) {
  for (int i = 0; i < 10000; ++i) {
    if ((s_gate.load() & busy) == 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// A change of configuration in progress ends first; none starts after.
void C_Logger::closeForExit() {
  s_gate.fetch_or(kClosed);
  waitForGate(kLinesMask | kReconfiguring);
}

void C_Logger::logTrace(const std::string& message) { forward(Level::kTrace, message); }
void C_Logger::logDebug(const std::string& message) { forward(Level::kDebug, message); }
void C_Logger::logInfo(const std::string& message) { forward(Level::kInfo, message); }
void C_Logger::logWarn(const std::string& message) { forward(Level::kWarn, message); }
void C_Logger::logError(const std::string& message) { forward(Level::kError, message); }
void C_Logger::logFatal(const std::string& message) { forward(Level::kFatal, message); }

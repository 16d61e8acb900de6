#include "base/C_Logger.h"

#include <Poco/Mutex.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/xml/domconfigurator.h>

#include <iostream>
#include <mutex>

#include "platform/Paths.h"

std::atomic<C_Logger*> C_Logger::s_instance{nullptr};

namespace {
// Created with the library; guards only the creation of the logger instance.
Poco::Mutex g_loggerMutex;
std::mutex g_directoryMutex;
std::string g_configDirectory;

log4cxx::FileAppenderPtr fileAppender(const log4cxx::LoggerPtr& logger, const char* name) {
  return log4cxx::cast<log4cxx::FileAppender>(logger->getAppender(LOG4CXX_STR(name)));
}
}  // namespace

C_Logger* C_Logger::getInstance() {
  C_Logger* instance = s_instance.load(std::memory_order_acquire);
  if (instance) return instance;
  Poco::Mutex::ScopedLock lock(g_loggerMutex);
  instance = s_instance.load(std::memory_order_relaxed);
  if (!instance) {
    instance = new C_Logger();
    s_instance.store(instance, std::memory_order_release);
  }
  return instance;
}

void C_Logger::releaseInstance() {
  Poco::Mutex::ScopedLock lock(g_loggerMutex);
  delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

void C_Logger::setConfigDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(g_directoryMutex);
  if (directory.empty()) {
    g_configDirectory = std::string(".") + platform::kPathSeparator;
  } else if (!platform::isPathSeparator(directory.back())) {
    g_configDirectory = directory + platform::kPathSeparator;
  } else {
    g_configDirectory = directory;
  }
}

std::string C_Logger::getConfigDirectory() {
  std::lock_guard<std::mutex> lock(g_directoryMutex);
  return g_configDirectory;
}

C_Logger::C_Logger() {
  try {
    m_ready = configure();
  } catch (...) {
    std::cerr << "\nException in C_Logger constructor !!!" << std::endl;
    m_ready = false;
  }
}

// The configuration names the log file in its first appender; the second appender, with its own
// layout and policy, takes that file name over and is the one that writes.
bool C_Logger::configure() {
  log4cxx::xml::DOMConfigurator::configureAndWatch(getConfigDirectory() + kConfigFileName);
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

// Messages are UTF-8 like log4cxx's own strings: handed over as they are, whatever the C locale.
#define OND_FORWARD_LEVEL(method, level)                                        \
  void C_Logger::method(const std::string& message) {                           \
    if (m_ready && m_logger->isEnabledFor(log4cxx::Level::level()))             \
      m_logger->forcedLogLS(log4cxx::Level::level(), message, LOG4CXX_LOCATION);\
  }
OND_FORWARD_LEVEL(logTrace, getTrace)
OND_FORWARD_LEVEL(logDebug, getDebug)
OND_FORWARD_LEVEL(logInfo, getInfo)
OND_FORWARD_LEVEL(logWarn, getWarn)
OND_FORWARD_LEVEL(logError, getError)
OND_FORWARD_LEVEL(logFatal, getFatal)
#undef OND_FORWARD_LEVEL

#pragma once
// The message forms every layer logs with:
//   entry trace     "[Class::op]: <-- Class::op"                       (debug)
//   ordinary        "[op]: text"                                        (level as stated)
//   error report    "[source file (line) op]: text"                     (error, or warning)
#include <string>

#include "base/C_Logger.h"

namespace logmsg {
std::string ordinary(const char* operation, const std::string& text);
std::string report(const char* sourceFile, int line, const char* operation, const std::string& text);
std::string entry(const char* operation);
// A text from outside (a server, a list, an archive) made safe for one log line: every control
// character (below 0x20, and 0x7F) is written as \xNN, so that a name holding a line feed cannot
// forge a line of its own. Other bytes, UTF-8 included, stay as they are.
std::string escaped(const std::string& text);
}  // namespace logmsg

#define OND_LOG_ENTRY(op) C_Logger::getInstance()->logDebug(logmsg::entry(op))
#define OND_LOG_TRACE(op, text) C_Logger::getInstance()->logTrace(logmsg::ordinary(op, text))
#define OND_LOG_DEBUG(op, text) C_Logger::getInstance()->logDebug(logmsg::ordinary(op, text))
#define OND_LOG_INFO(op, text) C_Logger::getInstance()->logInfo(logmsg::ordinary(op, text))
#define OND_LOG_WARN(op, text) C_Logger::getInstance()->logWarn(logmsg::ordinary(op, text))
#define OND_LOG_ERROR(op, text) C_Logger::getInstance()->logError(logmsg::ordinary(op, text))
#define OND_LOG_ERROR_REPORT(op, text) C_Logger::getInstance()->logError(logmsg::report(__FILE__, __LINE__, op, text))
#define OND_LOG_WARN_REPORT(op, text) C_Logger::getInstance()->logWarn(logmsg::report(__FILE__, __LINE__, op, text))

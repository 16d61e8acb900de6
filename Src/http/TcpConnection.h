#pragma once
// The transport's words for a socket call that failed, shared by its stages and its reception.
#include <cstdint>
#include <string>

#include "base/Outcome.h"

namespace tcpconnection {

// The outcome (-10002, the last socket error) of the socket call that just failed, logged at error
// level as text followed by the error number.
Outcome socketFailure(const char* operation, const char* text);
// The error number as the transport's log lines write it (with the system's errno when the number
// alone does not say it).
std::string errorText(int32_t number);

}  // namespace tcpconnection

#pragma once
// What each code of the component means for a user, in one line.
#include <cstdint>
#include <string>

struct ResultCodes {
  int32_t result = 0, primary = 0, secondary = 0;
  bool succeeded() const { return result == 1 && primary == 1; }
};

std::string explainResult(int32_t code);
// The primary code, with what its secondary code says (an HTTP status, a socket error number).
std::string explainPrimary(int32_t primary, int32_t secondary);
std::string explainSocketError(int32_t number);
std::string explainHttpStatus(int32_t status);
// The failure the codes report, in one line: the result code's when it fails, and the primary's.
std::string explainFailure(const ResultCodes& codes);

#pragma once
// What each code of the component means for a user, in one line.
#include <cstdint>
#include <string>

#include "hostkit/Codes.h"

struct ResultCodes {
  int32_t result = code::kResultNothingYet, primary = code::kNothingYet, secondary = code::kNoDetail;
  bool succeeded() const { return result == code::kResultSuccess && primary == code::kOk; }
};

std::string explainResult(int32_t result);
// The primary code, with what its secondary code says (an HTTP status, a socket error number, a
// certificate verification result).
std::string explainPrimary(int32_t primary, int32_t secondary);
std::string explainSocketError(int32_t number);
std::string explainHttpStatus(int32_t status);
// The secondary code of a secure channel that failed: what to check.
std::string explainSecureChannelFailure(int32_t detail);
// The failure the codes report, in one line: the result code's when it fails, and the primary's.
std::string explainFailure(const ResultCodes& codes);
// explainPrimary for the codes a run ends with, which only a run's requests meet (a file of a
// version's list that the server does not have).
std::string explainRunPrimary(int32_t primary, int32_t secondary);
// The failure of a run, in one line: explainFailure, with explainRunPrimary for the primary code.
std::string explainRunFailure(const ResultCodes& codes);

#pragma once
// What each code of the component means for a user, in one line.
#include <cstdint>
#include <string>

std::string explainResult(int32_t code);
std::string explainPrimary(int32_t primary, int32_t secondary);
std::string explainSocketError(int32_t number);

#pragma once
// Small edits of texts that the tests change one piece at a time (a signature, an index).
#include <string>

namespace testsupport {

// The text with its first occurrence of `from` replaced by `to` (unchanged when absent).
std::string replaced(std::string text, const std::string& from, const std::string& to);

}  // namespace testsupport

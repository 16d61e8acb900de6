/*
 * Swaps the first match in the function's own by-value copy; an empty `from` matches at position
 * 0, so `to` is then prepended.
 */
#include "support/TextEdit.h"

namespace testsupport {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace testsupport

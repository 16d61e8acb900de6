/*
 * Compares the tokens of a trusted comment with the expected application, version and predecessor.
 * The comment is cut at spaces and tabs, the values of each key are gathered, and the first
 * disagreement is returned as text. An empty result means accepted; tokens of other keys are
 * ignored.
 */
#include "signature/TrustedComment.h"

#include <vector>

namespace signature {

namespace {
std::vector<std::string> tokens(const std::string& comment) {
  std::vector<std::string> found;
  const char* const blanks = " \t";
  for (size_t begin = comment.find_first_not_of(blanks); begin != std::string::npos;
       begin = comment.find_first_not_of(blanks, begin)) {
    const size_t end = comment.find_first_of(blanks, begin);
    found.push_back(comment.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    // After the last token end is npos, and the next search from there finds nothing, which ends
    // the loop.
    begin = end;
  }
  return found;
}

// The values of every token "key=value".
std::vector<std::string> valuesOf(const std::vector<std::string>& all, const std::string& key) {
  std::vector<std::string> values;
  // Including '=' keeps longer keys out: versions=2 gives no value for version.
  const std::string prefix = key + "=";
  for (const std::string& token : all)
    if (token.compare(0, prefix.size(), prefix) == 0) values.push_back(token.substr(prefix.size()));
  return values;
}

// A required token must be there, and every token of that key must name the expected value.
std::string refusalFor(const std::vector<std::string>& all, const std::string& key, const std::string& wanted,
                       bool required) {
  const std::vector<std::string> values = valuesOf(all, key);
  if (required && values.empty()) return "pas de " + key + "= dans le commentaire de confiance";
  // Repeating a key does not help: version=1 version=2 is refused whichever is wanted.
  for (const std::string& value : values)
    if (value != wanted) return key + "=" + value + " au lieu de " + key + "=" + wanted;
  return "";
}
}  // namespace

std::string commentRefusal(const std::string& comment, const Expectation& expected) {
  const std::vector<std::string> all = tokens(comment);
  std::string refusal = refusalFor(all, "application", expected.application, true);
  if (refusal.empty()) refusal = refusalFor(all, "version", expected.version, true);
  // previous= may be absent, but a wrong one is still refused.
  if (refusal.empty()) refusal = refusalFor(all, "previous", expected.predecessor, false);
  return refusal;
}

}  // namespace signature

/*
 * Writes a staged record as lines of keyword and value, and reads it back strictly in the same
 * order: format line, version, form, then the removals, if there are some. Paths are encoded only
 * in the text; the struct holds them decoded.
 */
#include "hostkit/StagedRecord.h"

#include <sstream>

#include "hostkit/IndexFields.h"

namespace ondravel::hostkit {

namespace {
constexpr const char* kFormatLine = "ondravel-staged 1";
constexpr const char* kVersion = "version ";
constexpr const char* kForm = "form ";
constexpr const char* kRemove = "remove ";

// The text after the keyword when the line starts with it.
bool after(const std::string& line, const char* keyword, std::string& rest) {
  const std::string word = keyword;
  // A keyword with nothing after it is refused too, so a record that was read has a version that
  // is not empty.
  if (line.compare(0, word.size(), word) != 0 || line.size() == word.size()) return false;
  rest = line.substr(word.size());
  return true;
}
}  // namespace

std::string stagedRecordText(const StagedRecord& record) {
  std::string text = std::string(kFormatLine) + "\n" + kVersion + record.version + "\n" + kForm +
                     (record.whole ? "whole" : "changes") + "\n";
  for (const std::string& path : record.removals) text += kRemove + encodePathField(path) + "\n";
  return text;
}

std::optional<StagedRecord> readStagedRecord(const std::string& text) {
  std::istringstream lines(text);
  std::string line, form;
  StagedRecord record;
  if (!std::getline(lines, line) || line != kFormatLine) return std::nullopt;
  if (!std::getline(lines, line) || !after(line, kVersion, record.version)) return std::nullopt;
  if (!std::getline(lines, line) || !after(line, kForm, form) || (form != "whole" && form != "changes"))
    return std::nullopt;
  record.whole = form == "whole";
  while (std::getline(lines, line)) {
    std::string field, path;
    // The path is checked once decoded, the form in which it will be used. One bad line refuses
    // the whole record, since skipping it would leave an entry that should go.
    if (!after(line, kRemove, field) || !decodePathField(field, path) || !isTreePath(path)) return std::nullopt;
    record.removals.push_back(path);
  }
  return record;
}

}  // namespace ondravel::hostkit

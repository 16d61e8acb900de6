#include "hostkit/IndexSummary.h"

#include <set>
#include <sstream>
#include <utility>

#include "hostkit/IndexFields.h"

namespace ondravel::hostkit {

namespace {
// A SIZE field: what a 64-bit count holds of decimal digits.
constexpr size_t kMaxSizeDigits = 19;

bool isSourceName(const std::string& name) { return name == "server" || name == "local"; }

// Line number (1 to 4) of the header: its keyword and a valid value, kept in header.
bool readHeaderLine(size_t number, const std::string& line, IndexHeader& header) {
  if (number == 1) return line == kIndexFormatLine;
  std::vector<std::string> fields;
  if (!splitFields(line, fields) || fields.size() < 2 || fields[0] != kIndexHeaderKeywords[number - 1]) return false;
  if (number == 2) header.application = fields[1];
  if (number == 3) return readSerial(fields[1], header.serial);
  if (number == 4) header.expires = fields[1];
  return number != 2 || isApplicationName(fields[1]);
}
}  // namespace

std::optional<IndexHeader> readIndexHeader(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  IndexHeader header;
  for (size_t number = 1; number <= kIndexHeaderKeywords.size(); ++number)
    if (!std::getline(lines, line) || lines.eof() || !readHeaderLine(number, line, header)) return std::nullopt;
  return header;
}

std::vector<IndexPart> readIndexParts(const std::string& text, const std::string& version) {
  if (!readIndexHeader(text)) return {};
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> fields;
  std::vector<IndexPart> parts;
  bool inVersion = false;
  while (std::getline(lines, line)) {
    if (!splitFields(line, fields)) continue;
    if (fields[0] == "version") {
      if (inVersion) break;
      inVersion = fields.size() >= 2 && fields[1] == version;
    } else if (inVersion && fields[0] == "part") {
      IndexPart part;
      if (fields.size() < 4 || !readNumber(fields[2], kMaxSizeDigits, part.size)) return {};
      part.line = fields[1];
      parts.push_back(std::move(part));
    }
  }
  return parts;
}

std::optional<std::vector<std::string>> readIndexVersions(const std::string& text) {
  if (!readIndexHeader(text)) return std::nullopt;
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> names;
  std::vector<std::string> fields;
  while (std::getline(lines, line)) {
    if (line.compare(0, 8, "version ") != 0) continue;
    if (!splitFields(line, fields) || fields.size() < 2) return std::nullopt;
    names.push_back(fields[1]);
  }
  return names;
}

std::optional<std::vector<SerialEntry>> readSerialRecord(const std::string& text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kSerialFormatLine) return std::nullopt;
  std::vector<SerialEntry> entries;
  std::set<std::pair<std::string, std::string>> keys;
  std::vector<std::string> fields;
  while (std::getline(lines, line)) {
    SerialEntry entry;
    if (!splitFields(line, fields) || fields.size() != 4 || !isApplicationName(fields[0]) || !isSourceName(fields[1]) ||
        !readSerial(fields[2], entry.serial) || !keys.emplace(fields[0], fields[1]).second)
      return std::nullopt;
    entry.application = fields[0];
    entry.source = fields[1];
    entry.digest = fields[3];
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace ondravel::hostkit

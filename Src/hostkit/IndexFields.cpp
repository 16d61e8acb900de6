#include "hostkit/IndexFields.h"

namespace ondravel::hostkit {

namespace {
constexpr size_t kMaxApplication = 255;
constexpr size_t kMaxSerialDigits = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isApplicationCharacter(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '-';
}
}  // namespace

bool splitFields(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  size_t begin = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && (line[i] < ' ' || line[i] > '~')) return false;
    if (i < line.size() && line[i] != ' ') continue;
    if (i == begin) return false;
    fields.push_back(line.substr(begin, i - begin));
    begin = i + 1;
  }
  return true;
}

bool readNumber(const std::string& field, size_t maxDigits, uint64_t& value) {
  if (field.empty() || field.size() > maxDigits || (field[0] == '0' && field.size() > 1)) return false;
  value = 0;
  for (const char c : field) {
    if (!isDigit(c)) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool readSerial(const std::string& field, uint64_t& serial) {
  return readNumber(field, kMaxSerialDigits, serial) && serial != 0;
}

bool isApplicationName(const std::string& name) {
  if (name.empty() || name.size() > kMaxApplication) return false;
  for (const char c : name)
    if (!isApplicationCharacter(c)) return false;
  return true;
}

}  // namespace ondravel::hostkit

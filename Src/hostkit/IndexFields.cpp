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

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
  for (int value = 0; value < 16; ++value)
    if (kHexDigits[value] == c) return value;
  return -1;
}
}  // namespace

std::string encodePathField(const std::string& path) {
  std::string field;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= '!' && byte <= '~' && byte != '%') {
      field += c;
    } else {
      field += '%';
      field += kHexDigits[byte >> 4];
      field += kHexDigits[byte & 0x0F];
    }
  }
  return field;
}

bool decodePathField(const std::string& field, std::string& path) {
  path.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      path += field[i];
      continue;
    }
    const int high = i + 2 < field.size() ? hexValue(field[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(field[i + 2]) : -1;
    if (low < 0) return false;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool isTreePath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  size_t begin = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", begin);
    const std::string element = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (element.empty() || element == "." || element == "..") return false;
    if (end == std::string::npos) return true;
    begin = end + 1;
  }
}

}  // namespace ondravel::hostkit

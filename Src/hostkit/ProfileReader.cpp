#include "hostkit/ProfileReader.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>

namespace ondravel::hostkit {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII case, as the Windows readers do.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// One pair of matching quotes around the value is not part of it.
std::string unquote(const std::string& value) {
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return quoted ? value.substr(1, value.size() - 2) : value;
}

// The value of the first line "key = value" of the first section of that name that has the key.
// A line without '=' is a key with an empty value; a section header without ']' is ignored.
std::optional<std::string> findValue(const std::string& section, const std::string& key, const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line;
  bool inSection = false;
  bool firstLine = true;
  while (std::getline(file, line)) {
    if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    firstLine = false;
    const std::string text = trim(line);
    if (!text.empty() && text.front() == '[') {
      const auto close = text.find(']');
      if (close != std::string::npos) inSection = equalsIgnoringCase(trim(text.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection || text.empty()) continue;
    const auto equals = text.find('=');
    if (!equalsIgnoringCase(trim(text.substr(0, equals)), key)) continue;
    return equals == std::string::npos ? std::string() : unquote(trim(text.substr(equals + 1)));
  }
  return std::nullopt;
}

std::string cut(std::string value, size_t capacity) {
  if (capacity == 0) return std::string();
  if (value.size() > capacity - 1) value.resize(capacity - 1);
  return value;
}

std::string withoutTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Windows's own conversion: blanks, an optional sign, decimal digits, 32-bit wrap-around.
int leadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<int>(static_cast<int32_t>(number));
}

}  // namespace

std::string getPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    size_t capacity, const std::string& fileName) {
  const std::optional<std::string> value = findValue(section, key, fileName);
  return cut(value ? *value : withoutTrailingSpaces(defaultValue), capacity);
}

int getPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& fileName) {
  constexpr size_t kNumberCapacity = 30;
  const std::optional<std::string> value = findValue(section, key, fileName);
  if (!value || value->empty()) return defaultValue;
  return leadingNumber(cut(*value, kNumberCapacity));
}

}  // namespace ondravel::hostkit

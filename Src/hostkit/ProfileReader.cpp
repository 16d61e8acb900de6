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

// A line of the text: [begin, end) without its LF.
struct TextLine {
  size_t begin;
  size_t end;
};

// Where a key stands in an ini's text: the first line "key = value" of the first section of that
// name that has the key (a line without '=' is a key with an empty value; a section header without
// ']' is ignored), and the end of the first header of that section (after its LF).
struct KeyPlace {
  std::optional<TextLine> line;
  std::optional<size_t> firstHeaderEnd;
};

KeyPlace findKey(const std::string& text, const std::string& section, const std::string& key) {
  KeyPlace place;
  bool inSection = false;
  // A UTF-8 byte order mark before the first line is no part of it.
  size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (begin < text.size()) {
    const size_t newline = text.find('\n', begin);
    const TextLine line{begin, newline == std::string::npos ? text.size() : newline};
    begin = newline == std::string::npos ? text.size() : newline + 1;
    const std::string trimmed = trim(text.substr(line.begin, line.end - line.begin));
    if (!trimmed.empty() && trimmed.front() == '[') {
      const auto close = trimmed.find(']');
      if (close != std::string::npos) inSection = equalsIgnoringCase(trim(trimmed.substr(1, close - 1)), section);
      if (inSection && !place.firstHeaderEnd) place.firstHeaderEnd = begin;
      continue;
    }
    if (!inSection || trimmed.empty()) continue;
    if (equalsIgnoringCase(trim(trimmed.substr(0, trimmed.find('='))), key)) {
      place.line = line;
      return place;
    }
  }
  return place;
}

std::optional<std::string> readText(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<std::string> findValue(const std::string& section, const std::string& key, const std::string& fileName) {
  const std::optional<std::string> text = readText(fileName);
  if (!text) return std::nullopt;
  const KeyPlace place = findKey(*text, section, key);
  if (!place.line) return std::nullopt;
  const std::string line = trim(text->substr(place.line->begin, place.line->end - place.line->begin));
  const auto equals = line.find('=');
  return equals == std::string::npos ? std::string() : unquote(trim(line.substr(equals + 1)));
}

// The key's line with value in place of its own: what precedes the value (the key, its blanks,
// '=' and the blanks after it) and a CR at its end stay as they were.
std::string withValue(const std::string& line, const std::string& value) {
  const bool carriageReturn = !line.empty() && line.back() == '\r';
  const auto equals = line.find('=');
  if (equals == std::string::npos) return trim(line) + "=" + value + (carriageReturn ? "\r" : "");
  size_t valueBegin = equals + 1;
  while (valueBegin < line.size() && isBlank(line[valueBegin]) && line[valueBegin] != '\r') ++valueBegin;
  return line.substr(0, valueBegin) + value + (carriageReturn ? "\r" : "");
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

std::string withProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& value) {
  const KeyPlace place = findKey(text, section, key);
  if (place.line) {
    const TextLine& line = *place.line;
    return text.substr(0, line.begin) + withValue(text.substr(line.begin, line.end - line.begin), value) +
           text.substr(line.end);
  }
  const std::string entry = key + "=" + value + "\n";
  if (place.firstHeaderEnd) {
    const size_t at = *place.firstHeaderEnd;
    const bool headerEnded = at > 0 && text[at - 1] == '\n';
    return text.substr(0, at) + (headerEnded ? "" : "\n") + entry + text.substr(at);
  }
  const bool textEnded = text.empty() || text.back() == '\n';
  return text + (textEnded ? "" : "\n") + "[" + section + "]\n" + entry;
}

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

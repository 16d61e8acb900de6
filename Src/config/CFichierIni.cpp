#include "config/CFichierIni.h"

#include "base/StdioFile.h"
#include "base/Text.h"
#include "platform/FileSystem.h"
#include "platform/ZoneFile.h"

#include <Poco/String.h>

#include <cstdio>

namespace {
// Lines are read as a C reader with a 4096-byte buffer reads them: a longer line comes in pieces.
constexpr size_t kLinePiece = 4095;

// Section and key names compare without regard to ASCII case.
bool sameName(const std::string& a, const std::string& b) { return Poco::icompare(a, b) == 0; }

std::string trim(const std::string& text, const char* blanks) {
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool quotedBy(const std::string& value, char quote) {
  return value.size() >= 2 && value.front() == quote && value.back() == quote;
}

// What the reader gives back unchanged: no line end inside, no blank at either end, no
// surrounding quotes. Such a value is written as it is, as it always was.
bool readsBackAsWritten(const std::string& value) {
  if (value.empty()) return true;
  if (value.find_first_of("\r\n") != std::string::npos || isBlank(value.front()) || isBlank(value.back())) return false;
  return !quotedBy(value, '"') && !quotedBy(value, '\'');
}

// Any other value is written between double quotes, with its backslashes and line ends escaped
// (\\, \r, \n); the reader takes a double-quoted value back through decoded().
std::string encoded(const std::string& value) {
  if (readsBackAsWritten(value)) return value;
  std::string text = "\"";
  for (char c : value) {
    switch (c) {
      case '\\': text += "\\\\"; break;
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      default: text += c;
    }
  }
  return text + '"';
}

// The inside of a double-quoted value, its escapes undone; a backslash before anything else
// stays as it is.
std::string decoded(const std::string& quoted) {
  std::string value;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    const char next = i + 2 < quoted.size() ? quoted[i + 1] : '\0';
    if (quoted[i] == '\\' && (next == '\\' || next == 'r' || next == 'n')) {
      value += next == 'r' ? '\r' : (next == 'n' ? '\n' : '\\');
      ++i;
    } else {
      value += quoted[i];
    }
  }
  return value;
}

// One piece of a line: up to kLinePiece bytes or through the next line feed. False at the end.
bool readPiece(FILE* file, std::string& piece) {
  piece.clear();
  int c;
  while (piece.size() < kLinePiece && (c = std::fgetc(file)) != EOF) {
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

// Whether the regular file at path holds exactly text.
bool fileHolds(const std::string& path, const std::string& text) {
  StdioFile file(platform::openZoneStream(path, platform::ZoneAccess::Read));
  if (!file) return false;
  std::string held(text.size() + 1, '\0');
  const size_t read = std::fread(held.data(), 1, held.size(), file.get());
  return read == text.size() && held.compare(0, read, text) == 0;
}
}  // namespace

bool CFichierIni::load(const std::string& path) {
  m_sections.clear();
  m_savedText.reset();
  m_path = path;
  if (path.empty()) return false;
  StdioFile file(platform::openZoneStream(path, platform::ZoneAccess::Read));
  if (!file) return false;
  std::string raw;
  Section* current = nullptr;
  while (readPiece(file.get(), raw)) {
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
    const std::string trimmed = trim(raw, " \t");
    const bool other = trimmed.empty() || trimmed[0] == ';';
    if (!other && trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
      m_sections.push_back({trimmed.substr(1, trimmed.size() - 2), {}, false, raw});
      current = &m_sections.back();
    } else if (!current) {
      m_sections.push_back({std::string(), {}, true, raw});
    } else if (other) {
      current->entries.push_back({std::string(), std::string(), true, raw});
    } else {
      const size_t equal = trimmed.find('=');
      if (equal == std::string::npos) {
        current->entries.push_back({trimmed, std::string(), false, raw});
      } else {
        current->entries.push_back(
            {trim(trimmed.substr(0, equal), " \t"), trim(trimmed.substr(equal + 1), " \t"), false, raw});
      }
    }
  }
  return true;
}

// The whole document replaces the file at once: a crash while saving never leaves a cut file.
// A save that would write again what this document last saved, and the file still holds, is
// skipped: that content is on the disk already (each save syncs the file and its directory).
bool CFichierIni::save() const {
  if (m_path.empty()) return false;
  std::string text;
  for (const Section& section : m_sections) {
    text += section.rawText + '\n';
    for (const Entry& entry : section.entries) text += entry.rawText + '\n';
  }
  if (m_savedText && *m_savedText == text && fileHolds(m_path, text)) return true;
  m_savedText.reset();
  if (!platform::writeFileAtomically(m_path, text)) return false;
  m_savedText = std::move(text);
  return true;
}

bool CFichierIni::hasKey(const std::string& section, const std::string& key) const {
  const Section* found = findSection(section);
  return found && findEntry(*found, key);
}

size_t CFichierIni::getString(const std::string& section, const std::string& key, const char* defaultValue,
                              std::string& destination, size_t capacity) const {
  if (capacity < 2) return 0;
  std::string value = str(defaultValue);
  if (const Section* found = findSection(section)) {
    if (const Entry* entry = findEntry(*found, key)) value = entry->value;
  }
  if (quotedBy(value, '"')) {
    value = decoded(value);
  } else {
    if (quotedBy(value, '\'')) value = value.substr(1, value.size() - 2);
    value = trim(value, " ");
  }
  destination = value.substr(0, capacity - 1);
  return destination.size();
}

bool CFichierIni::writeString(const std::string& section, const char* key, const char* value) {
  if (section.empty() || (key && !*key)) return false;
  if (!key) {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
      if (!it->otherLine && sameName(it->name, section)) {
        m_sections.erase(it);
        break;
      }
    }
  } else {
    setEntry(section, key, value);
  }
  return save();
}

bool CFichierIni::writeStrings(const std::string& section,
                               const std::vector<std::pair<std::string, std::string>>& values) {
  if (section.empty()) return false;
  for (const auto& [key, value] : values) {
    if (!key.empty()) setEntry(section, key.c_str(), value.c_str());
  }
  return save();
}

void CFichierIni::setEntry(const std::string& section, const char* key, const char* value) {
  Section* target = findSection(section);
  if (!target) {
    m_sections.push_back({section, {}, false, "[" + section + "]"});
    target = &m_sections.back();
  }
  auto entry = target->entries.begin();
  while (entry != target->entries.end() && (entry->otherLine || !sameName(entry->key, key))) ++entry;
  if (!value) {
    if (entry != target->entries.end()) target->entries.erase(entry);
    return;
  }
  if (entry == target->entries.end()) entry = target->entries.insert(target->entries.begin(), {key, "", false, ""});
  entry->value = encoded(value);
  entry->rawText = entry->key + "=" + entry->value;
}

CFichierIni::Section* CFichierIni::findSection(const std::string& name) {
  return const_cast<Section*>(static_cast<const CFichierIni*>(this)->findSection(name));
}

const CFichierIni::Section* CFichierIni::findSection(const std::string& name) const {
  for (const Section& section : m_sections) {
    if (!section.otherLine && sameName(section.name, name)) return &section;
  }
  return nullptr;
}

const CFichierIni::Entry* CFichierIni::findEntry(const Section& section, const std::string& key) {
  for (const Entry& entry : section.entries) {
    if (!entry.otherLine && sameName(entry.key, key)) return &entry;
  }
  return nullptr;
}

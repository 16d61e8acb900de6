#include "config/CFichierIni.h"

#include "base/StdioFile.h"
#include "platform/FileSystem.h"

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
}  // namespace

bool CFichierIni::load(const std::string& path) {
  m_sections.clear();
  m_path = path;
  if (path.empty()) return false;
  StdioFile file = openStdioFile(path, "r");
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
bool CFichierIni::save() const {
  if (m_path.empty()) return false;
  std::string text;
  for (const Section& section : m_sections) {
    text += section.rawText + '\n';
    for (const Entry& entry : section.entries) text += entry.rawText + '\n';
  }
  return platform::writeFileAtomically(m_path, text);
}

size_t CFichierIni::getString(const std::string& section, const std::string& key, const char* defaultValue,
                              std::string& destination, size_t capacity) const {
  if (capacity < 2) return 0;
  std::string value = defaultValue ? defaultValue : "";
  if (const Section* found = findSection(section)) {
    if (const Entry* entry = findEntry(*found, key)) value = entry->value;
  }
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  value = trim(value, " ");
  destination = value.substr(0, capacity - 1);
  return destination.size();
}

void CFichierIni::writeString(const std::string& section, const char* key, const char* value) {
  if (section.empty() || (key && !*key)) return;
  if (!key) {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
      if (!it->otherLine && sameName(it->name, section)) {
        m_sections.erase(it);
        break;
      }
    }
    save();
    return;
  }
  Section* target = findSection(section);
  if (!target) {
    m_sections.push_back({section, {}, false, "[" + section + "]"});
    target = &m_sections.back();
  }
  auto entry = target->entries.begin();
  while (entry != target->entries.end() && (entry->otherLine || !sameName(entry->key, key))) ++entry;
  if (!value) {
    if (entry != target->entries.end()) target->entries.erase(entry);
  } else {
    if (entry == target->entries.end()) entry = target->entries.insert(target->entries.begin(), {key, "", false, ""});
    entry->value = value;
    entry->rawText = entry->key + "=" + value;
  }
  save();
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

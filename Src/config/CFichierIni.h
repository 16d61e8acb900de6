#pragma once
// An ini document that keeps every line it does not change byte for byte.
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CFichierIni {
 public:
  bool load(const std::string& path);
  // Writes the document, unless the file already holds it as this document last saved it.
  bool save() const;
  // Quotes and surrounding spaces removed, cut to capacity - 1 characters; the number written.
  // A double-quoted value is one that writeString had to encode: it is decoded instead, so that
  // every value reads back exactly as it was written (as long as its line fits in 4095 bytes).
  size_t getString(const std::string& section, const std::string& key, const char* defaultValue,
                   std::string& destination, size_t capacity) const;
  // Whether the section holds the key, whatever its value.
  bool hasKey(const std::string& section, const std::string& key) const;
  // A null key removes the section, a null value removes the key; saves the document. A value
  // the reader would change (blanks at an end, surrounding quotes, a line end) is written
  // double-quoted with \\, \r and \n escapes; any other value is written as it is. The result of
  // the save (false also for an empty section or key name, which change nothing); the document
  // holds the change either way.
  bool writeString(const std::string& section, const char* key, const char* value);
  // Several keys of one section, saved once: the file holds all of them or none. The result of
  // the save, as for writeString.
  bool writeStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);

 private:
  struct Entry {
    std::string key;
    std::string value;
    bool otherLine = false;
    std::string rawText;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    bool otherLine = false;
    std::string rawText;
  };
  // Sets (or, for a null value, removes) one key without saving.
  void setEntry(const std::string& section, const char* key, const char* value);
  Section* findSection(const std::string& name);
  const Section* findSection(const std::string& name) const;
  static const Entry* findEntry(const Section& section, const std::string& key);

  std::string m_path;
  std::vector<Section> m_sections;
  // The text of this document's last save that succeeded, none since a load or a failed save.
  mutable std::optional<std::string> m_savedText;
};

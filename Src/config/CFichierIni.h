#pragma once
// An ini document that keeps every line it does not change byte for byte.
#include <string>
#include <vector>

class CFichierIni {
 public:
  bool load(const std::string& path);
  bool save() const;
  // Quotes and surrounding spaces removed, cut to capacity - 1 characters; the number written.
  size_t getString(const std::string& section, const std::string& key, const char* defaultValue,
                   std::string& destination, size_t capacity) const;
  // A null key removes the section, a null value removes the key; saves the document.
  void writeString(const std::string& section, const char* key, const char* value);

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
  Section* findSection(const std::string& name);
  const Section* findSection(const std::string& name) const;
  static const Entry* findEntry(const Section& section, const std::string& key);

  std::string m_path;
  std::vector<Section> m_sections;
};

#include "archive/EntryOrder.h"

#include <algorithm>
#include <unordered_map>

namespace entryorder {

namespace {

// The path's elements, without the empty and "." ones.
std::vector<std::string> elementsOf(const std::string& name) {
  std::vector<std::string> elements;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string element = name.substr(start, end - start);
    if (!element.empty() && element != ".") elements.push_back(element);
    start = end + 1;
  }
  return elements;
}

// The later of two entries, kNone being earlier than any.
size_t later(size_t a, size_t b) { return a == kNone ? b : (b == kNone ? a : std::max(a, b)); }

using LastEntries = std::unordered_map<std::string, size_t>;

size_t lastOf(const LastEntries& entries, const std::string& key) {
  const auto found = entries.find(key);
  return found == entries.end() ? kNone : found->second;
}

}  // namespace

std::vector<size_t> awaitedEntries(const std::vector<std::string>& names) {
  LastEntries lastAt;     // the latest entry at exactly this path
  LastEntries lastBelow;  // the latest entry somewhere below this path
  std::vector<size_t> awaited;
  awaited.reserve(names.size());
  for (size_t index = 0; index < names.size(); ++index) {
    std::vector<std::string> directories{""};  // the destination is everyone's directory
    for (const std::string& element : elementsOf(names[index]))
      directories.push_back(directories.back() + "/" + element);
    const std::string path = directories.back();
    directories.pop_back();
    size_t waitsFor = later(lastOf(lastAt, path), lastOf(lastBelow, path));
    const bool directoryEntry = names[index].empty() || names[index].back() == '/';
    if (directoryEntry && !directories.empty()) waitsFor = later(waitsFor, lastOf(lastBelow, directories.back()));
    for (const std::string& directory : directories) waitsFor = later(waitsFor, lastOf(lastAt, directory));
    awaited.push_back(waitsFor);
    lastAt[path] = index;
    for (const std::string& directory : directories) lastBelow[directory] = index;
  }
  return awaited;
}

}  // namespace entryorder

#pragma once
// A directory tree as text to compare: every entry below it, by relative path, with its type, its
// permission bits and its content (a link's target), so that two trees compare byte and mode.
#include <map>
#include <set>
#include <string>

namespace testsupport {

// Relative path -> "dir 0755", "file 0644 <content>" or "link <target>"; the entries of root
// itself named in skip are left out. Empty when root is no directory.
std::map<std::string, std::string> treeListing(const std::string& root, const std::set<std::string>& skip = {});

}  // namespace testsupport

#pragma once
// Path conventions of the component on this platform.
#include <string>
#include <vector>

namespace platform {

// Separator used when a child path is formed ("parent" + kPathSeparator + "child").
constexpr char kPathSeparator = '/';

// Both separators are recognised wherever a path or a stored name is searched.
bool isPathSeparator(char c);
// Position of the last '/' or '\', or std::string::npos.
std::string::size_type lastSeparator(const std::string& path);
// parent + kPathSeparator + child, with no separator added or removed otherwise.
std::string childPath(const std::string& parent, const std::string& child);
// Every '\' turned into '/': names stored in archives use either.
std::string toNativeSeparators(std::string path);
// Every element between '/' separators, the empty ones included (between two separators, or at
// either end): "/a//b/" gives "", "a", "", "b", "".
std::vector<std::string> pathElements(const std::string& path);
// Drops a leading drive prefix (a letter and ':'); ':' is legal elsewhere in a path.
std::string dropDrivePrefix(const std::string& path);

}  // namespace platform

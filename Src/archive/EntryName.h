#pragma once
// Checks on the names stored in archives, which are untrusted.
#include <string>

namespace entryname {

// Every path in the component's buffers fits in this many characters, terminator included.
constexpr std::string::size_type kPathBufferSize = 260;

// The name with every '\' turned into '/': archives made on Windows separate with '\'.
std::string normalised(const std::string& storedName);
// True when a path element of the (normalised) name is "..".
bool climbsOut(const std::string& name);
// True when a path of that length fits in a path buffer with its terminator.
inline bool fitsPathBuffer(const std::string& path) { return path.size() < kPathBufferSize; }

}  // namespace entryname

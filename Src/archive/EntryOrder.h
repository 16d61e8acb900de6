#pragma once
// Which entries of an archive must still be unpacked one after the other when several threads
// share the work: an entry waits for the latest earlier entry whose path is its own, one of its
// directories, or below it; a directory entry, which makes its one level only, also for the latest
// earlier entry below its parent (which may make that parent). Those are the entries whose order
// decides what they leave (which of two entries of one name stays, whether a directory entry finds
// its directory or its parent made already, whether a file finds a directory in its place), so
// they keep the archive's order; other entries may go in any order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace entryorder {

inline constexpr size_t kNone = SIZE_MAX;

// For each (normalised) stored name, in the archive's order, the index of the entry it waits
// for, or kNone. A name that ends with a separator (or is empty) is a directory entry. Empty and
// "." elements do not count otherwise: "a//./b" is "a/b".
std::vector<size_t> awaitedEntries(const std::vector<std::string>& names);

}  // namespace entryorder

#pragma once
// A stored ZIP written byte by byte, for the archives that no ZIP writer makes: a central
// directory that lists one local entry under several names (overlapping entries).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A stored ZIP whose local entries are written once each, and whose central directory lists, for
// every name, the local entry it points at: several names may point at one local entry. A local
// entry takes the first name that points at it (minizip wants names of the same length there).
std::string zipWithListing(const std::vector<std::string>& localData,
                           const std::vector<std::pair<std::string, size_t>>& listing);

}  // namespace testsupport

/*
 * Builds the archive in memory in two passes: the first writes each local header with its data and
 * notes where it starts, the second writes one central directory record per listing pair, pointing
 * back through those offsets. The end record comes last because it holds the size of both parts.
 */
#include "support/ZipListing.h"

#include <algorithm>
#include <cstdint>

#include "support/Crc32.h"

namespace testsupport {

namespace {

// Appends the low bytes of value, least significant first: 10 in 2 bytes gives 0x0A, 0x00. Higher
// bytes are dropped silently, so sizes and offsets must fit their fields.
void putLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string zipWithListing(const std::vector<std::string>& localData,
                           const std::vector<std::pair<std::string, size_t>>& listing) {
  std::string file, directory;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < localData.size(); ++i) {
    // A local entry that no pair points at is still written, under a placeholder name.
    const auto first =
        std::find_if(listing.begin(), listing.end(), [i](const auto& entry) { return entry.second == i; });
    const std::string name = first == listing.end() ? "unlisted" : first->first;
    // Taken before the header is appended: a first entry "a" with 5 bytes of data fills 30 + 1 + 5
    // bytes, so the second starts at 36.
    offsets.push_back(file.size());
    file += "PK\x03\x04";
    putLittleEndian(file, 10, 2), putLittleEndian(file, 0, 2), putLittleEndian(file, 0, 2);  // version, flags, stored
    putLittleEndian(file, 0, 4);                                                             // time, date
    putLittleEndian(file, crc32Of(localData[i]), 4);
    putLittleEndian(file, localData[i].size(), 4), putLittleEndian(file, localData[i].size(), 4);
    putLittleEndian(file, name.size(), 2), putLittleEndian(file, 0, 2);
    file += name + localData[i];
  }
  // The number in a pair indexes localData and offsets unchecked, so it must be below
  // localData.size().
  for (const auto& [name, local] : listing) {
    const std::string& data = localData[local];
    directory += "PK\x01\x02";
    putLittleEndian(directory, 10, 2), putLittleEndian(directory, 10, 2), putLittleEndian(directory, 0, 2);
    putLittleEndian(directory, 0, 2), putLittleEndian(directory, 0, 4);
    putLittleEndian(directory, crc32Of(data), 4);
    putLittleEndian(directory, data.size(), 4), putLittleEndian(directory, data.size(), 4);
    putLittleEndian(directory, name.size(), 2), putLittleEndian(directory, 0, 2), putLittleEndian(directory, 0, 2);
    putLittleEndian(directory, 0, 2), putLittleEndian(directory, 0, 2), putLittleEndian(directory, 0, 4);
    putLittleEndian(directory, offsets[local], 4);
    directory += name;
  }
  std::string end = "PK\x05\x06";
  putLittleEndian(end, 0, 4);
  putLittleEndian(end, listing.size(), 2), putLittleEndian(end, listing.size(), 2);
  // The directory is appended right after the local entries, so file.size() is also its start
  // offset.
  putLittleEndian(end, directory.size(), 4), putLittleEndian(end, file.size(), 4), putLittleEndian(end, 0, 2);
  return file + directory + end;
}

}  // namespace testsupport

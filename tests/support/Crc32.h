#pragma once
// The CRC-32 of ZIP and 7z (reflected, polynomial 0xEDB88320), for archives that tests write or
// alter byte by byte.
#include <cstdint>
#include <string>

namespace testsupport {

uint32_t crc32Of(const std::string& data);

}  // namespace testsupport

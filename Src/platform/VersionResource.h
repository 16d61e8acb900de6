#pragma once
// The component's version resource: a table compiled into the library, answered through the
// two queries of the Windows version API.
#include <cstdint>
#include <string>

namespace platform {

// Language and code page of the string table (French, Western code page).
constexpr uint16_t kVersionLanguage = 0x040C;
constexpr uint16_t kVersionCodePage = 0x04E4;

// "\VarFileInfo\Translation": 4 bytes, language then code page, little-endian.
// "\StringFileInfo\<LLLLCCCC>\FileVersion": the version text, e.g. "5, 1, 0, 0".
// False when the value is not in the table.
bool queryVersionValue(const std::string& subBlock, std::string& value);
uint16_t getUserDefaultLanguage();

}  // namespace platform

#pragma once
// The engine's UTF-32 wide text to the component's narrow text (UTF-8), independent of the C
// locale the host may have set. Paths go to the engine's callbacks' file calls as narrow text.
#include <string>

namespace sevenzip {

std::string toNarrow(const wchar_t* text);

}  // namespace sevenzip

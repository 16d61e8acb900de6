/*
 * Converts wide text to UTF-8 through Poco, with null giving an empty string.
 */
#include "archive/sevenzip/WideText.h"

#include <Poco/UnicodeConverter.h>

namespace sevenzip {

std::string toNarrow(const wchar_t* text) {
  std::string narrow;
  if (text) Poco::UnicodeConverter::convert(text, narrow);
  return narrow;
}

}  // namespace sevenzip

// httptext::headerValue on any header text and any field name.
//
// Input: the field name (up to the first NUL byte, at most 64 bytes), then the header text.
#include <string>

#include "FuzzSupport.h"
#include "http/HttpText.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t end = std::min(bytes.find('\0'), std::min<size_t>(bytes.size(), 64));
  const std::string name = bytes.substr(0, end);
  const std::string header = end < bytes.size() ? bytes.substr(end + 1) : std::string();

  const std::string value = httptext::headerValue(header, name);
  check(value.find_first_of("\r\n") == std::string::npos, "a header value runs over its line end");
  check(value.empty() || value.front() != ' ', "a header value keeps the blanks after ':'");
  check(header.find(value) != std::string::npos, "a header value is not text of the header");
  if (!value.empty()) {
    std::string lowerHeader = header, lowerName = name;
    httptext::toLowerCase(lowerHeader);
    httptext::toLowerCase(lowerName);
    check(lowerHeader.find(lowerName) != std::string::npos, "a value for a field name absent from the header");
  }
  return 0;
}

// httptext::headerValue and httptext::entityFields on any header text and any field name.
//
// Input: the field name (up to the first NUL byte, at most 64 bytes), then the header text.
#include <string>

#include "FuzzSupport.h"
#include "http/HttpText.h"

using fuzzsupport::check;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a line after the header's first CR LF starts with the name, compared without case, and ':'.
bool fieldLineNamed(const std::string& header, const std::string& name) {
  std::string lowerHeader = header, lowerName = name + ":";
  httptext::toLowerCase(lowerHeader);
  httptext::toLowerCase(lowerName);
  for (size_t line = lowerHeader.find("\r\n"); line != std::string::npos; line = lowerHeader.find("\r\n", line + 2))
    if (lowerHeader.compare(line + 2, lowerName.size(), lowerName) == 0) return true;
  return false;
}

}  // namespace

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
  check(value.find("\r\n") == std::string::npos, "a header value runs over its line end");
  check(value.empty() || (!isBlank(value.front()) && !isBlank(value.back())), "a header value keeps its blanks");
  check(header.find(value) != std::string::npos, "a header value is not text of the header");
  check(value.empty() || fieldLineNamed(header, name), "a value for a field name no line of the header starts with");

  const httptext::EntityFields fields = httptext::entityFields(header);
  check(!fields.refusal.empty() || fields.length >= 0, "an accepted header announces a negative length");
  check(fields.refusal.empty() || fields.length == 0, "a refused header still announces a length");
  check(fields.framing == httptext::Framing::Length || fields.length == 0, "a length without that framing");
  return 0;
}

/*
 * Reads a file or an open stream whole into a string, up to a byte limit the caller sets.
 */
#include "signature/BoundedText.h"

#include "base/StdioFile.h"
#include "platform/FileSystem.h"

namespace signature {

TextRead readBoundedText(const std::string& path, size_t limit, std::string& text) {
  StdioFile file(platform::openRegularFileForReading(path));
  if (!file) return TextRead::Absent;
  return readBoundedStream(file.get(), limit, text);
}

TextRead readBoundedStream(std::FILE* file, size_t limit, std::string& text) {
  // One byte more than the limit tells a full file from a longer one: with a limit of 4096,
  // reading 4097 bytes means TooLarge. The caller's text changes only on Read.
  std::string content(limit + 1, '\0');
  const size_t length = std::fread(content.data(), 1, content.size(), file);
  if (std::ferror(file)) return TextRead::Absent;
  if (length > limit) return TextRead::TooLarge;
  content.resize(length);
  text = std::move(content);
  return TextRead::Read;
}

}  // namespace signature

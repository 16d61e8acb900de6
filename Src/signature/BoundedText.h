#pragma once
// Small files read whole, with a limit: a signature, a key file, a release index.
#include <cstddef>
#include <cstdio>
#include <string>

namespace signature {

enum class TextRead { Read, Absent, TooLarge };
// The content of the regular file at path when it holds at most limit bytes. Absent when it cannot
// be opened as a regular file (a FIFO or a device is never waited on) or cannot be read.
TextRead readBoundedText(const std::string& path, size_t limit, std::string& text);
// The same for a stream opened by the caller, from its position to its end; Absent for a read error.
TextRead readBoundedStream(std::FILE* file, size_t limit, std::string& text);

}  // namespace signature

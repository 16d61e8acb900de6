#pragma once
// A C runtime stream that closes itself.
#include <cstdio>
#include <memory>
#include <string>

struct StdioFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

inline StdioFile openStdioFile(const std::string& path, const char* mode) {
  return StdioFile(std::fopen(path.c_str(), mode));
}

// Closes the stream now; false when the close failed (buffered data not written).
inline bool closeStdioFile(StdioFile& file) { return std::fclose(file.release()) == 0; }

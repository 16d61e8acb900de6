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

// One line of a text answer, as a C reader with a buffer of maxPiece + 1 bytes reads it in text
// mode: at most maxPiece characters, a longer line going on as a further one. The line end (LF,
// or CR LF wherever the pair falls, across a piece's end too) is removed; a CR alone stays.
// False at the end of the stream.
bool readLinePiece(std::FILE* file, size_t maxPiece, std::string& line);

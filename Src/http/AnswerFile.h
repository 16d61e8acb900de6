#pragma once
// The file an answer's entity goes to: the sink of a reception. It owns the stream and its
// failures, each logged where it happens and given as (-1, 0).
#include <cstddef>
#include <string>

#include "base/Outcome.h"
#include "base/StdioFile.h"

class AnswerFile {
 public:
  // Opens the file for writing from its start, unbuffered, so that each receive reaches the file
  // (and shows its write error) before the next. An empty path is refused.
  Outcome open(const std::string& path);
  // Writes every byte; (-1, 0) when the file takes fewer.
  Outcome write(const char* bytes, size_t count);
  // Closes the file now; (-1, 0) when the system reports a failure.
  Outcome close();

 private:
  StdioFile m_file;
};

#pragma once
// The file an answer's entity goes to: the sink of a reception. It owns the stream and its
// failures, each logged where it happens and given as (-1, 0), and the bound of what it takes.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "base/StdioFile.h"

class AnswerFile {
 public:
  static constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();
  static constexpr size_t kStreamBuffer = size_t{256} * 1024;
  // An entity of more than capacity bytes is refused (an agent's answer is a short text).
  explicit AnswerFile(int64_t capacity = kUnbounded) : m_capacity(capacity) {}
  int64_t capacity() const { return m_capacity; }
  // (-7, 0), logged, for an entity announced beyond the capacity: it is not read.
  Outcome refuseAnnounced(int64_t length);

  // Where writing starts: at the file's start (it is emptied), or after the bytes it holds (a
  // part's transfer that goes on).
  enum class Opening { Start, End };
  // Opens the file for writing through a buffer of kStreamBuffer bytes: with a small
  // HTTP_BUFFER_SIZE, the file still takes large writes. An empty path is refused.
  Outcome open(const std::string& path, Opening from = Opening::Start);
  // Empties the file opened at its end, to write it from its start after all.
  Outcome restart();
  // Writes every byte; (-1, 0) when the file takes fewer; (-7, 0), with nothing written, when the
  // bytes would take the entity beyond the capacity.
  Outcome write(const char* bytes, size_t count);
  // Writes what the buffer holds, then closes the file now; (-1, 0) when the system reports a
  // failure of either (the write logged as write() logs it). After a failed write, which gave
  // its failure already, it only closes; after an entity refused beyond the capacity, it closes
  // and removes the file, which holds only the refused answer's beginning.
  Outcome close();

 private:
  Outcome tooLong(const std::string& what);
  static Outcome writeFailed();

  // The stream's buffer (the C library takes a size only with the memory): it outlives m_file.
  std::vector<char> m_buffer;
  StdioFile m_file;
  std::string m_path;
  int64_t m_capacity;
  int64_t m_written = 0;
  bool m_tooLong = false;
};

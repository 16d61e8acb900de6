#pragma once
// The file an answer's entity goes to: the sink of a reception. It owns the stream and its
// failures, each logged where it happens and given as (-1, 0), and the bound of what it takes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "base/StdioFile.h"
#include "http/ByteObserver.h"
#include "platform/Readiness.h"

class AnswerFile {
 public:
  static constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();
  static constexpr size_t kStreamBuffer = size_t{256} * 1024;
  // The longest the buffer holds bytes before they go to the file: a slow part shows on disk,
  // and survives a kill, as it arrives (no fsync: the system's cache is enough for that).
  static constexpr std::chrono::milliseconds kFlushInterval{1000};
  // The file holds at most capacity bytes: an entity that would take it beyond is refused (an
  // agent's answer is a short text; a part is no longer than its release index says). The bytes a
  // file opened at its end already holds count: a resumed part never grows past its bound.
  // observer, when given, sees every byte the file holds, in its order (open, write, restart).
  explicit AnswerFile(int64_t capacity = kUnbounded, ByteObserver* observer = nullptr)
      : m_capacity(capacity), m_observer(observer) {}
  // What the entity may still bring: the capacity less the bytes held at the opening.
  int64_t capacity() const { return m_capacity - m_held; }
  // The entity's bytes given to write() so far, those of a write that failed included.
  int64_t written() const { return m_written; }
  // (-7, 0), logged, for an entity announced beyond the capacity: it is not read.
  Outcome refuseAnnounced(int64_t length);
  // Whether the entity was refused for going beyond the capacity (announced or written): a
  // (-7, 0) that says the answer was too long, not cut.
  bool overflowed() const { return m_overflowed; }
  // An unbounded file (a part) is held to the room of its file system: (-1, 0), logged with the
  // path and the free bytes, when length more bytes would leave less than
  // platform::kReservedBytes free. write() checks the same reserve every kRoomCheckBytes, for an
  // entity of no or a false length. A file system that cannot be asked bounds nothing.
  Outcome roomFor(int64_t length) const;
  static constexpr int64_t kRoomCheckBytes = int64_t{1} << 20;

  // Where writing starts: at the file's start (it is emptied), or after the bytes it holds (a
  // part's transfer that goes on).
  enum class Opening { Start, End };
  // Opens the file for writing through a buffer of kStreamBuffer bytes: with a small
  // HTTP_BUFFER_SIZE, the file still takes large writes. An empty path is refused. The observer
  // starts again at Start; at End, unless it observed as many bytes as the file holds (the
  // same file, an attempt before this one), it starts again and observes the bytes held, read
  // once from the file: (-1, 0), logged, when they cannot be read.
  Outcome open(const std::string& path, Opening from = Opening::Start);
  // Empties the file opened at its end, to write it from its start after all.
  Outcome restart();
  // Writes every byte, the buffer's bytes to the file once kFlushInterval has passed since they
  // last went there (or since the opening); (-1, 0) when the file takes fewer (the log names the
  // path and the system's reason: "disque plein" for a full disk) or its file system keeps too
  // little room (roomFor); (-7, 0), with nothing written, when the bytes would take the entity
  // beyond the capacity.
  Outcome write(const char* bytes, size_t count);
  // When the bytes the buffer holds are due in the file; none while it holds none.
  platform::Deadline flushDue() const;
  // Writes the buffer's bytes to the file now; (-1, 0) as write() gives it.
  Outcome flush();
  // Writes what the buffer holds, then closes the file now; (-1, 0) when the system reports a
  // failure of either (the write logged as write() logs it). After a failed write, which gave
  // its failure already, it only closes; after an entity refused beyond the capacity, it closes
  // and removes the file, which holds only the refused answer's beginning.
  Outcome close();

 private:
  Outcome tooLong(const std::string& what);
  // errnoValue: what the system gave for the failed write.
  Outcome writeFailed(int errnoValue) const;
  // Whether wanted more bytes leave the reserve free; room: the free bytes, when asked.
  bool hasRoom(uint64_t wanted, uint64_t& room) const;
  // The reserve checked when the last count bytes took the entity across a multiple of
  // kRoomCheckBytes.
  Outcome roomKept(size_t count) const;
  Outcome withoutRoom(const std::string& what, uint64_t room) const;
  // The observer made to hold what the file holds at its opening.
  Outcome observeHeld(Opening from);

  // The stream's buffer (the C library takes a size only with the memory): it outlives m_file.
  std::vector<char> m_buffer;
  StdioFile m_file;
  std::string m_path;
  int64_t m_capacity;
  ByteObserver* m_observer;
  int64_t m_held = 0;  // the bytes the file held when it was opened
  int64_t m_written = 0;
  bool m_overflowed = false;
  bool m_holding = false;  // bytes written since the buffer last went to the file
  std::chrono::steady_clock::time_point m_flushed;
};

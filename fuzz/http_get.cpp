// The reception of an answer into its file (reception::receiveAnswer, as CHttp::Get runs it) on any
// bytes, cut into any receives, ending with a close, a receive time-out or a reset. The receives
// come from a script served at the socket's system calls (the target is linked with --wrap=recv
// and --wrap=poll), so every run is the same for the same input.
//
// Input: the answer bytes first; from the end backwards: the receive buffer size (a choice among
// sizes around the bounds), the bound of the entity (a choice), the ending, the number of cuts
// and the cut lengths.
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <sys/types.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Outcome.h"
#include "http/AnswerFile.h"
#include "http/Reception.h"
#include "http/TcpStage.h"
#include "platform/Socket.h"

namespace {

using fuzzsupport::check;

constexpr int32_t kBufferSizes[] = {1, 2, 3, 7, 16, 64, 100, 511, 1022, 1023, 1024, 1025, 3000, 4096, 65536};
constexpr int64_t kEntityBounds[] = {AnswerFile::kUnbounded, 0, 1, 10, 1000};
enum class Ending { Close, TimeOut, Reset, kMaxValue = Reset };
// A reception that goes on receiving after the end of the answer does not end.
constexpr size_t kReceivesAfterEnd = 8;

struct ReceiveScript {
  std::vector<std::string> pieces;
  Ending ending = Ending::Close;
  size_t next = 0;
  size_t offset = 0;
  size_t afterEnd = 0;
  bool active = false;

  ssize_t receive(void* buffer, size_t size) {
    if (next == pieces.size()) {
      check(++afterEnd <= kReceivesAfterEnd, "the reception keeps receiving after the end of the answer");
      if (ending == Ending::Close) return 0;
      errno = ending == Ending::TimeOut ? EAGAIN : ECONNRESET;
      return -1;
    }
    const std::string& piece = pieces[next];
    const size_t count = std::min(size, piece.size() - offset);
    std::memcpy(buffer, piece.data() + offset, count);
    offset += count;
    if (offset == piece.size()) {
      ++next;
      offset = 0;
    }
    return static_cast<ssize_t>(count);
  }
};

ReceiveScript g_script;

std::vector<std::string> cut(const std::string& stream, const std::vector<size_t>& lengths) {
  std::vector<std::string> pieces;
  size_t at = 0;
  for (size_t length : lengths) {
    if (at >= stream.size()) break;
    pieces.push_back(stream.substr(at, length));
    at += length;
  }
  if (at < stream.size()) pieces.push_back(stream.substr(at));
  return pieces;
}

bool isKnownPrimary(int32_t primary) {
  for (int32_t known : {code::kOk, code::kAnswerNotStored, code::kAnswerIncomplete, code::kNoHttpStatus,
                        code::kHttpStatus, code::kSocketError})
    if (primary == known) return true;
  return false;
}

// The reference readings of an answer, plain and without the reception's bounds: they only have
// to agree with what a successful reception wrote.

bool startsWithoutCase(const std::string& text, size_t at, const std::string& prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  return true;
}

// Where the final answer's header starts: after the interim (1xx but 101) answers.
size_t finalAnswerStart(const std::string& stream) {
  size_t at = 0;
  while (stream.compare(at, 7, "HTTP/1.") == 0 && stream.size() > at + 12 && stream[at + 9] == '1' &&
         stream.compare(at + 9, 3, "101") != 0) {
    const size_t end = stream.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    at = end + 4;
  }
  return at;
}

// Whether a field line of the header [start, end) starts with the name and its ':'.
bool hasField(const std::string& stream, size_t start, size_t end, const std::string& lowerNameAndColon) {
  for (size_t line = stream.find("\r\n", start); line != std::string::npos && line < end;
       line = stream.find("\r\n", line + 2))
    if (startsWithoutCase(stream, line + 2, lowerNameAndColon)) return true;
  return false;
}

// The data of the chunks from at on: hexadecimal size up to its line's end, data, CR LF.
std::string dechunked(const std::string& stream, size_t at) {
  std::string entity;
  for (;;) {
    const size_t lineEnd = stream.find("\r\n", at);
    if (lineEnd == std::string::npos) return entity;
    const unsigned long long size = std::strtoull(stream.substr(at, lineEnd - at).c_str(), nullptr, 16);
    at = lineEnd + 2;
    if (size == 0 || at >= stream.size()) return entity;
    entity += stream.substr(at, size);
    if (size > stream.size() - at) return entity;
    at += size + 2;
  }
}

}  // namespace

extern "C" ssize_t __real_recv(int fd, void* buffer, size_t size, int flags);
extern "C" ssize_t __wrap_recv(int fd, void* buffer, size_t size, int flags) {
  if (!g_script.active) return __real_recv(fd, buffer, size, flags);
  return g_script.receive(buffer, size);
}

// A receive that finds no data waits in poll for its deadline: while the script serves the
// receives, that wait is the time-out elapsing at once (the socket itself is never connected, and
// the system would report it hung up).
extern "C" int __real_poll(pollfd* entries, nfds_t count, int timeout);
extern "C" int __wrap_poll(pollfd* entries, nfds_t count, int timeout) {
  if (!g_script.active) return __real_poll(entries, count, timeout);
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int32_t bufferSize = kBufferSizes[input.ConsumeIntegralInRange<size_t>(0, std::size(kBufferSizes) - 1)];
  const int64_t maxEntity = kEntityBounds[input.ConsumeIntegralInRange<size_t>(0, std::size(kEntityBounds) - 1)];
  const Ending ending = input.ConsumeEnum<Ending>();
  std::vector<size_t> lengths(input.ConsumeIntegralInRange<size_t>(0, 16));
  for (size_t& length : lengths) length = input.ConsumeIntegralInRange<size_t>(1, 2048);
  const std::string stream = input.ConsumeRemainingBytesAsString();

  const reception::Limits limits{static_cast<size_t>(bufferSize)};
  const std::string path = fuzzsupport::scratch() + "/answer.bin";

  g_script = ReceiveScript{cut(stream, lengths), ending};
  g_script.active = true;
  Outcome outcome;
  {
    ondravel::http::TcpStage socket(platform::Socket::openTcp());
    check(socket.valid(), "no socket");
    AnswerFile file(maxEntity);
    outcome = file.open(path);
    if (outcome.ok()) outcome = reception::receiveAnswer(socket, limits, file);
    const Outcome closed = file.close();
    if (outcome.ok()) outcome = closed;
  }
  g_script.active = false;

  check(isKnownPrimary(outcome.primary), "Get gives an undocumented primary code " + std::to_string(outcome.primary));
  check(!outcome.ok() || outcome.secondary == code::kNoDetail, "Get succeeds with a failure code");
  const std::string written = fuzzsupport::readFile(path);
  check(!outcome.ok() || static_cast<int64_t>(written.size()) <= maxEntity, "Get wrote more than the entity's bound");
  if (!outcome.ok()) return 0;
  // A complete answer's file holds exactly its entity: the bytes after the blank line ending the
  // final header, decoded when they are chunks, every one up to the close when no length is given.
  const size_t start = finalAnswerStart(stream);
  const size_t blankLine = stream.find("\r\n\r\n", start);
  check(blankLine != std::string::npos, "Get succeeds without a whole header");
  const size_t entity = blankLine + 4;
  if (hasField(stream, start, blankLine, "transfer-encoding:")) {
    check(written == dechunked(stream, entity), "Get wrote other bytes than the data of the chunks");
  } else if (hasField(stream, start, blankLine, "content-length:")) {
    check(stream.compare(entity, written.size(), written) == 0,
          "Get wrote other bytes than the entity that followed the header");
  } else {
    check(ending == Ending::Close, "Get completes an entity without length that the peer did not close");
    check(stream.compare(entity, std::string::npos, written) == 0,
          "Get wrote other bytes than those up to the peer's close");
  }
  return 0;
}

// CHttp::Get on any bytes, cut into any receives, ending with a close, a receive time-out or a
// reset. The receives come from a script served at the socket's system calls (the target is linked
// with --wrap=recv and --wrap=poll), so every run is the same for the same input.
//
// Input: the answer bytes first; from the end backwards: the receive buffer size (a choice among
// sizes around the bounds), the ending, the number of cuts and the cut lengths.
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Codes.h"
#include "base/Outcome.h"
#include "config/CInterConfiguration.h"
#include "http/CHttp.h"
#include "http/Connection.h"
#include "platform/Socket.h"

namespace {

using fuzzsupport::check;

constexpr int32_t kBufferSizes[] = {1, 2, 3, 7, 16, 64, 100, 511, 1022, 1023, 1024, 1025, 3000, 4096, 65536};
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
      check(++afterEnd <= kReceivesAfterEnd, "CHttp::Get keeps receiving after the end of the answer");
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
  const Ending ending = input.ConsumeEnum<Ending>();
  std::vector<size_t> lengths(input.ConsumeIntegralInRange<size_t>(0, 16));
  for (size_t& length : lengths) length = input.ConsumeIntegralInRange<size_t>(1, 2048);
  const std::string stream = input.ConsumeRemainingBytesAsString();

  CInterConfiguration* config = CInterConfiguration::getInstance();
  config->setHttpBufferSize(bufferSize);
  const std::string path = fuzzsupport::scratch() + "/answer.bin";

  g_script = ReceiveScript{cut(stream, lengths), ending};
  g_script.active = true;
  Outcome outcome;
  {
    Connection socket(platform::Socket::openTcp());
    check(socket.valid(), "no socket");
    outcome = CHttp::Get(socket, path);
  }
  g_script.active = false;

  check(isKnownPrimary(outcome.primary), "Get gives an undocumented primary code " + std::to_string(outcome.primary));
  check(!outcome.ok() || outcome.secondary == code::kNoDetail, "Get succeeds with a failure code");
  const std::string written = fuzzsupport::readFile(path);
  // A complete answer's file holds exactly the bytes after the blank line ending the header.
  const size_t blankLine = stream.find("\r\n\r\n", 1);
  check(
      !outcome.ok() || (blankLine != std::string::npos && stream.compare(blankLine + 4, written.size(), written) == 0),
      "Get wrote other bytes than the entity that followed the header");
  return 0;
}

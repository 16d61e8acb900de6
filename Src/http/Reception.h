#pragma once
// The reception of an answer, step by step: a header reader bounded by
// httptext::kMaxHeaderLength, and an entity reader that hands every byte the framing lets it
// receive to the answer file. Each step logs its failures and gives its outcome; the operation
// that owns the request publishes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Outcome.h"
#include "http/AnswerFile.h"
#include "http/Connection.h"

namespace reception {

// The configured receive buffer size (HTTP_BUFFER_SIZE), the default one for a size below 1.
size_t bufferSize();

struct AnswerHead {
  // Success once a status 200 and a whole header of at most kMaxHeaderLength bytes have come.
  Outcome outcome;
  int64_t announcedLength = 0;  // Content-Length, 0 when absent
  std::string entityStart;      // the entity bytes that came in the header's receives
};
// Receives bufferSize bytes at a time, the receives kept together until the header is whole:
// (-7, 0) when the peer closes before its blank line, (-8, 0) when no status can be read or the
// header outgrows its limit, (-10001, status) for a status other than 200, (-10002, error) when
// a receive fails.
AnswerHead readHeader(Connection& socket, size_t bufferSize);

// Counts the bytes into received (64-bit: a part may exceed 2 GiB), then writes them all.
Outcome takeEntityBytes(const char* bytes, size_t count, AnswerFile& file, int64_t& received);
// Goes on receiving while fewer than the announced bytes have come (never when none were
// announced), writing every received byte, the last receive's excess included; ends at the peer's
// close, at a failed receive (-10002, error) or at a write error (-1, 0). The caller compares
// received with announcedLength.
Outcome readEntity(Connection& socket, size_t bufferSize, AnswerFile& file, int64_t announcedLength, int64_t& received);

// The whole answer into the open file: the header, the entity bytes that came with it, the rest
// of the entity. Success when the status is 200 and the entity has exactly the announced length;
// (-7, 0) when it has not (the file then holds every byte received); a refused header or an
// unwritable first entity byte gives its own outcome at once.
Outcome receiveAnswer(Connection& socket, size_t bufferSize, AnswerFile& file);

}  // namespace reception

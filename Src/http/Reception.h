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
#include "http/HttpText.h"

namespace reception {

// How a client receives its answers: the header bufferSize bytes at a time (HTTP_BUFFER_SIZE),
// the entity at least kEntityReceive bytes at a time whatever that size (a receive of 3000 bytes,
// the setting's default, makes a download of 1 GiB take some 360,000 receives), each entity held
// to the lowest transfer rate its pace allows (TransferPace: rateFloor bytes per second over
// windows of rateWindowMs; 0 for either, no floor).
struct Limits {
  static constexpr size_t kEntityReceive = size_t{64} * 1024;
  size_t bufferSize;
  uint32_t rateFloor = 0;
  uint32_t rateWindowMs = 0;
  // The most an entity's receive asks for: bufferSize, or kEntityReceive when that is more.
  size_t entityReceive() const { return bufferSize > kEntityReceive ? bufferSize : kEntityReceive; }
};

struct AnswerHead {
  // Success once a status 200 (or 206, when accepted) and a whole header of at most
  // kMaxHeaderLength bytes (the interim answers before it included) have come, with fields that
  // say how its entity ends.
  Outcome outcome;
  int32_t status = 0;  // the final answer's status, once its status line has come
  std::string header;  // the final answer's header text, on success
  httptext::Framing framing = httptext::Framing::UntilClose;
  int64_t announcedLength = 0;  // Content-Length, for httptext::Framing::Length
  std::string entityStart;      // the bytes after the header that came in the header's receives
  // The Retry-After field of a 429 or 503 whose header came whole, as sent; empty otherwise.
  std::string retryAfter;
  bool persistent = false;  // the header lets the connection stay open (httptext::keepsConnectionOpen)
};
// Receives bufferSize bytes at a time, the receives kept together until the header is whole; the
// answer starts with its status line, and interim (1xx) answers before the final one are skipped:
// (-7, 0) when the peer closes before its blank line, (-8, 0) when the status line is malformed,
// the header outgrows its limit or its entity fields cannot be trusted (httptext::entityFields),
// (-10001, status) for a final status other than 200 (for a 429 or 503, once its header came
// whole, its limit reached, or the peer closed or failed, for its Retry-After), (-10002, error) when a receive fails,
// with 10060 when the whole header has not come within the connection's receive time-out; Connection::kStopped when the
// connection's interruption gave a receive up. partialAccepted: a 206 (the answer to a range request) is accepted as
// well as a 200. The
// connection is no longer reusable (Connection::reusable) until an entity is read in full.
AnswerHead readHeader(Connection& socket, size_t bufferSize, bool partialAccepted = false);

// The entity of an accepted head into the open file, as its framing says (EntityDecoder), every
// received byte written, the file's buffer written out when it falls due (AnswerFile::kFlushInterval)
// while a receive waits; receiveAnswer's rules. A receive that fails before the entity is whole is
// logged and gives (-7, 0), or Connection::kStopped when the connection's interruption gave it up;
// a rate below the limits' floor gives (-10002, 10060). The connection is reusable after an entity
// received in full that ended at its boundary (EntityDecoder::endsAtBoundary), of a persistent head.
Outcome receiveEntity(Connection& socket, const Limits& limits, AnswerFile& file, const AnswerHead& head);
// The whole answer into the open file: the header, then the entity as its framing says. With a
// Content-Length: success when the entity has exactly the announced length, (-7, 0) when it has
// not (the file then holds every byte received) or when the length exceeds the file's capacity
// (nothing read), (-1, 0) when the length exceeds the file's room (AnswerFile::roomFor, nothing
// read); a refused header or a write the file refuses gives its own outcome (-1, 0 for the file),
// and so do a stop (Connection::kStopped) and a rate below the limits' floor (-10002, 10060),
// whatever the framing. retryAfter, when given, receives the head's Retry-After field.
Outcome receiveAnswer(Connection& socket, const Limits& limits, AnswerFile& file, std::string* retryAfter = nullptr);

}  // namespace reception

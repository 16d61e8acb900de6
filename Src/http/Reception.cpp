#include "http/Reception.h"

#include <string_view>
#include <vector>

#include "base/Log.h"
#include "http/EntityDecoder.h"
#include "http/HttpText.h"
#include "http/ProcessorShare.h"
#include "http/TcpConnection.h"
#include "http/TransferPace.h"
#include "platform/Readiness.h"
#include "platform/Sleep.h"

namespace reception {

namespace {

// The reception's lines carry the names of the steps that logged them before the steps had
// functions of their own: the log reads as it always has.
constexpr const char* kReceptionOp = "CHttp::Get";
constexpr const char* kHeaderOp = "CHttp::getHttpHeaderAndEntity";
constexpr const char* kStatusOp = "CHttp::getHttpHeaderCode";

Outcome headerTooLong(const char* operation, size_t length) {
  OND_LOG_ERROR_REPORT(operation, "Erreur entête HTTP trop long : " + std::to_string(length) +
                                      " octets ou plus (au plus " + std::to_string(httptext::kMaxHeaderLength) + ")");
  return Outcome::failure(code::kNoHttpStatus);
}

constexpr int32_t kOkStatus = 200;
constexpr int32_t kPartialStatus = 206;

Outcome closedEarly(const std::string& text) {
  OND_LOG_ERROR_REPORT(kReceptionOp, text);
  return Outcome::failure(code::kAnswerIncomplete);
}

// A failed receive: given up at a stop request (kStopped, no failure of the peer's), or the
// socket's failure, logged.
Outcome receiveFailure(const char* text) {
  if (platform::getLastSocketError() == platform::kWsaEintr) return Connection::kStopped;
  return tcpconnection::socketFailure(kReceptionOp, text);
}

Outcome tooSlow(const TransferPace& pace) {
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur débit trop faible : " + std::to_string(pace.windowBytes()) +
                                         " octets en " + std::to_string(pace.windowMs()) + " ms (au moins " +
                                         std::to_string(pace.floor()) + " octets/s)");
  return Outcome::failure(code::kSocketError, platform::kWsaEtimedout);
}

// The status line at the start of the bytes so far.
httptext::StatusLine readStatus(const char* bytes, size_t count) {
  OND_LOG_ENTRY(kStatusOp);
  const httptext::StatusLine line = httptext::readStatusLine(std::string_view(bytes, count));
  if (line.read == httptext::StatusRead::Malformed) OND_LOG_ERROR_REPORT(kStatusOp, "Erreur code HTTP non obtenu");
  return line;
}

// The header's fields that say how the entity ends; false, with head.outcome at (-8, 0), when
// they cannot be trusted.
bool readFraming(const std::string& header, AnswerHead& head) {
  const httptext::EntityFields fields = httptext::entityFields(header);
  if (!fields.refusal.empty()) {
    OND_LOG_ERROR_REPORT(kHeaderOp,
                         "Erreur entête HTTP refusé, " + fields.refusal + " : " + logmsg::escaped(fields.detail));
    head.outcome = Outcome::failure(code::kNoHttpStatus);
    return false;
  }
  head.framing = fields.framing;
  head.announcedLength = fields.length;
  return true;
}

// With an accepted status at offset held (after the interim answers): whether the header is settled
// by the bytes so far (whole, or too long ever to be), its fields then in head.
bool readFields(const char* bytes, int32_t count, int32_t held, AnswerHead& head) {
  OND_LOG_ENTRY(kHeaderOp);
  OND_LOG_ENTRY("CHttp::extractHttpHeader");
  std::string header;
  const int32_t headerLength = httptext::extractHeader(bytes + held, count - held, header);
  if (headerLength < 0) {
    // Without its end in this many bytes, the header cannot fit any more.
    if (static_cast<size_t>(count) < httptext::kMaxHeaderLength) {
      OND_LOG_WARN_REPORT(kHeaderOp, "buffer reçu erroné ou fractionné");
      return false;
    }
    head.outcome = headerTooLong(kHeaderOp, static_cast<size_t>(count) + 1);
    return true;
  }
  // Both below the bytes held, themselves within a receive buffer that grows by int32_t counts.
  const auto headerEnd = static_cast<size_t>(held) + static_cast<size_t>(headerLength);
  if (headerEnd > httptext::kMaxHeaderLength) {
    head.outcome = headerTooLong(kHeaderOp, headerEnd);
    return true;
  }
  head.entityStart.assign(bytes + held + headerLength, static_cast<size_t>(count - held - headerLength));
  head.header = header;
  // A marker a server may put at the entity's third byte: only logged, the entity is still
  // written and accepted.
  if (head.entityStart.size() >= 5 && head.entityStart.compare(2, 3, "XXX") == 0)
    OND_LOG_ERROR_REPORT(kHeaderOp, "Erreur AUTH_NOTE");
  OND_LOG_ENTRY("CHttp::getHttpHeaderValue");
  if (!readFraming(header, head)) return true;
  OND_LOG_INFO(kHeaderOp, "lenHeader = " + std::to_string(headerLength));
  head.persistent = httptext::keepsConnectionOpen(header);
  head.outcome = Outcome::success();
  return true;
}

// Whether the bytes so far are too many for a header that has not ended; head.outcome then says so.
bool outgrown(int32_t count, AnswerHead& head) {
  if (static_cast<size_t>(count) < httptext::kMaxHeaderLength) return false;
  head.outcome = headerTooLong(kReceptionOp, static_cast<size_t>(count) + 1);
  return true;
}

// A refused answer settles the header at its status line, unless it may ask when to come back
// (429, 503): its header is then read whole, as far as its limit, for its Retry-After field.
bool refusalSettled(const char* bytes, int32_t count, int32_t held, AnswerHead& head) {
  constexpr int32_t kTooManyRequests = 429;
  constexpr int32_t kUnavailable = 503;
  if (head.status != kTooManyRequests && head.status != kUnavailable) return true;
  std::string header;
  if (httptext::extractHeader(bytes + held, count - held, header) < 0)
    return static_cast<size_t>(count) >= httptext::kMaxHeaderLength;
  head.retryAfter = httptext::headerValue(header, "Retry-After");
  return true;
}

// Whether the bytes so far settle the header; when they do, head.outcome says how. held: where
// the answer starts, after the interim ones skipped so far (moved on past those these bytes end).
bool headerSettled(const char* bytes, int32_t count, int32_t& held, bool partialAccepted, AnswerHead& head) {
  for (;;) {
    const httptext::StatusLine line = readStatus(bytes + held, static_cast<size_t>(count - held));
    switch (line.read) {
      case httptext::StatusRead::Incomplete: return outgrown(count, head);
      case httptext::StatusRead::Malformed: head.outcome = Outcome::failure(code::kNoHttpStatus); return true;
      case httptext::StatusRead::Status: break;
    }
    head.status = line.status;
    if (line.status == kOkStatus || (partialAccepted && line.status == kPartialStatus))
      return readFields(bytes, count, held, head);
    if (!httptext::isInterimStatus(line.status)) {
      head.outcome = Outcome::failure(code::kHttpStatus, line.status);
      return refusalSettled(bytes, count, held, head);
    }
    // An interim answer (100 Continue, 103 Early Hints) is a header alone: the final one follows.
    std::string interim;
    const int32_t interimLength = httptext::extractHeader(bytes + held, count - held, interim);
    if (interimLength < 0) return outgrown(count, head);
    OND_LOG_INFO(kReceptionOp, "réponse intermédiaire ignorée : " + std::to_string(line.status));
    held += interimLength;
  }
}

// A receive of the entity that writes the file's held bytes out when they fall due during its
// wait, so that a part which stalls shows on disk what came of it; the connection's receive
// time-out still counts from the receive's start. -1 with flushed's failure when that write fails.
int32_t receiveFlushing(Connection& socket, char* buffer, size_t size, AnswerFile& file, Outcome& flushed) {
  const platform::Deadline timeout = platform::deadlineAfter(socket.receiveTimeout());
  for (;;) {
    const platform::Deadline due = file.flushDue();
    const int32_t count = socket.receive(buffer, size, platform::earliest(timeout, due));
    const bool flushTime = count < 0 && due && platform::getLastSocketError() == platform::kWsaEtimedout &&
                           (!timeout || std::chrono::steady_clock::now() < *timeout);
    if (!flushTime) return count;
    flushed = file.flush();
    if (!flushed.ok()) return -1;
  }
}

// Receives into the decoder until the entity is whole: the one receive loop of every framing,
// the transfer's pace and the processor's share taken after each receive.
Outcome receiveDecoded(Connection& socket, size_t bufferSize, AnswerFile& file, ondravel::http::EntityDecoder& decoder,
                       TransferPace& pace) {
  std::vector<char> buffer(bufferSize);
  ProcessorShare share;
  while (!decoder.whole()) {
    Outcome flushed = Outcome::success();
    const int32_t count = receiveFlushing(socket, buffer.data(), bufferSize, file, flushed);
    if (!flushed.ok()) return flushed;
    if (count == 0) return decoder.closed();
    if (count < 0) {
      const Outcome failed = receiveFailure("Erreur de recv2 ");
      return failed == Connection::kStopped ? failed : decoder.failedReceive(failed);
    }
    const Outcome taken = decoder.take(buffer.data(), static_cast<size_t>(count), file);
    if (!taken.ok()) return taken;
    if (decoder.whole() && !decoder.pacesItsLastReceive()) break;
    if (!pace.take(static_cast<size_t>(count), TransferPace::Clock::now())) return tooSlow(pace);
    share.afterReceive(static_cast<size_t>(count));
  }
  return Outcome::success();
}

}  // namespace

AnswerHead readHeader(Connection& socket, size_t bufferSize, bool partialAccepted) {
  AnswerHead head;
  socket.setReusable(false);
  // The receive time-out bounds the whole header, not each of its receives: a peer that trickles
  // it never holds the request longer.
  const platform::Deadline whole = platform::deadlineAfter(socket.receiveTimeout());
  std::vector<char> buffer(bufferSize);
  int32_t received = socket.receive(buffer.data(), bufferSize, whole);
  if (received < 0) {
    head.outcome = receiveFailure("erreur de recv1 ");
    return head;
  }
  if (received == 0) {
    head.outcome = closedEarly("Erreur Pas de retour de recv1");
    return head;
  }
  for (int32_t held = 0;;) {
    if (headerSettled(buffer.data(), received, held, partialAccepted, head)) return head;
    platform::yieldProcessor();
    // The header goes on in the next receive: keep what came so far.
    buffer.resize(static_cast<size_t>(received) + bufferSize);
    const int32_t more = socket.receive(buffer.data() + received, bufferSize, whole);
    // A refused answer whose header did not come whole is refused all the same.
    if (more <= 0 && head.outcome.primary == code::kHttpStatus) return head;
    if (more == 0) {
      // The peer closed before the blank line: the answer can never be complete.
      head.outcome = closedEarly("Erreur connexion fermée avant la fin de l'entête");
      return head;
    }
    if (more < 0) {
      head.outcome = receiveFailure("Erreur de recv2 ");
      return head;
    }
    received += more;
  }
}

Outcome receiveEntity(Connection& socket, const Limits& limits, AnswerFile& file, const AnswerHead& head) {
  // An entity of a Content-Length is refused unread beyond the file's capacity or its room.
  if (head.framing == httptext::Framing::Length) {
    if (head.announcedLength > file.capacity()) return file.refuseAnnounced(head.announcedLength);
    const Outcome room = file.roomFor(head.announcedLength);
    if (!room.ok()) return room;
  }
  ondravel::http::EntityDecoder decoder(head.framing, head.announcedLength);
  const Outcome first = decoder.take(head.entityStart.data(), head.entityStart.size(), file);
  if (!first.ok()) return first;
  TransferPace pace(limits.rateFloor, limits.rateWindowMs, TransferPace::Clock::now());
  const Outcome outcome = receiveDecoded(socket, limits.entityReceive(), file, decoder, pace);
  // A stop and a rate below the floor are why the entity ended, whatever its length.
  const Outcome settled = decoder.settle(outcome, outcome == Connection::kStopped || pace.fellBelow());
  socket.setReusable(settled.ok() && head.persistent && decoder.endsAtBoundary());
  return settled;
}

Outcome receiveAnswer(Connection& socket, const Limits& limits, AnswerFile& file, std::string* retryAfter) {
  const AnswerHead head = readHeader(socket, limits.bufferSize);
  if (retryAfter) *retryAfter = head.retryAfter;
  if (!head.outcome.ok()) return head.outcome;
  return receiveEntity(socket, limits, file, head);
}

}  // namespace reception

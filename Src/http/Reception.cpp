#include "http/Reception.h"

#include <cstring>
#include <vector>

#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "http/HttpText.h"
#include "http/TcpConnection.h"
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

Outcome closedEarly(const std::string& text) {
  OND_LOG_ERROR_REPORT(kReceptionOp, text);
  return Outcome::failure(code::kAnswerIncomplete);
}

// The status of the bytes so far (a NUL byte ends their text).
Outcome readStatus(const char* text) {
  OND_LOG_ENTRY(kStatusOp);
  std::string status;
  if (!httptext::findStatusCode(text, status)) OND_LOG_ERROR_REPORT(kStatusOp, "Erreur code HTTP non obtenu");
  return httptext::statusOutcome(text);
}

// With a status 200: whether the header is settled by the bytes so far (whole, or too long
// ever to be), its fields then in head.
bool readFields(const char* bytes, int32_t count, AnswerHead& head) {
  OND_LOG_ENTRY(kHeaderOp);
  OND_LOG_ENTRY("CHttp::extractHttpHeader");
  std::string header;
  const int32_t headerLength = httptext::extractHeader(bytes, count, header);
  if (headerLength < 0) {
    // Without its end in this many bytes, the header cannot fit any more.
    if (static_cast<size_t>(count) < httptext::kMaxHeaderLength) {
      OND_LOG_WARN_REPORT(kHeaderOp, "buffer reçu erroné ou fractionné");
      return false;
    }
    head.outcome = headerTooLong(kHeaderOp, static_cast<size_t>(count) + 1);
    return true;
  }
  if (static_cast<size_t>(headerLength) > httptext::kMaxHeaderLength) {
    head.outcome = headerTooLong(kHeaderOp, static_cast<size_t>(headerLength));
    return true;
  }
  head.entityStart.assign(bytes + headerLength, static_cast<size_t>(count - headerLength));
  // A marker a server may put at the entity's third byte: only logged, the entity is still
  // written and accepted.
  if (head.entityStart.size() >= 5 && head.entityStart.compare(2, 3, "XXX") == 0)
    OND_LOG_ERROR_REPORT(kHeaderOp, "Erreur AUTH_NOTE");
  OND_LOG_ENTRY("CHttp::getHttpHeaderValue");
  head.announcedLength = httptext::announcedLength(header);
  OND_LOG_INFO(kHeaderOp, "lenHeader = " + std::to_string(headerLength));
  head.outcome = Outcome::success();
  return true;
}

// Whether the bytes so far settle the header; when they do, head.outcome says how.
bool headerSettled(const char* bytes, int32_t count, AnswerHead& head) {
  const Outcome status = readStatus(bytes);
  if (status.ok()) return readFields(bytes, count, head);
  // A status line cut before its code may still come whole: only (-8, 0) reads on.
  if (status.primary != code::kNoHttpStatus) {
    head.outcome = status;
    return true;
  }
  if (static_cast<size_t>(count) < httptext::kMaxHeaderLength) return false;
  head.outcome = headerTooLong(kReceptionOp, static_cast<size_t>(count) + 1);
  return true;
}

}  // namespace

size_t bufferSize() {
  const int32_t configured = CInterConfiguration::getInstance()->getHttpBufferSize();
  return static_cast<size_t>(configured > 0 ? configured : CInterConfiguration::kDefaultHttpBufferSize);
}

AnswerHead readHeader(Connection& socket, size_t bufferSize) {
  AnswerHead head;
  // One byte more than received: the bytes so far read as a text for the status line.
  std::vector<char> buffer(bufferSize + 1, '\0');
  int32_t received = socket.receive(buffer.data(), bufferSize);
  if (received < 0) {
    head.outcome = tcpconnection::socketFailure(kReceptionOp, "erreur de recv1 ");
    return head;
  }
  if (received == 0) {
    head.outcome = closedEarly("Erreur Pas de retour de recv1");
    return head;
  }
  for (;;) {
    buffer[static_cast<size_t>(received)] = '\0';
    if (headerSettled(buffer.data(), received, head)) return head;
    platform::yieldProcessor();
    // The header goes on in the next receive: keep what came so far.
    buffer.resize(static_cast<size_t>(received) + bufferSize + 1, '\0');
    const int32_t more = socket.receive(buffer.data() + received, bufferSize);
    if (more == 0) {
      // The peer closed before the blank line: the answer can never be complete.
      head.outcome = closedEarly("Erreur connexion fermée avant la fin de l'entête");
      return head;
    }
    if (more < 0) {
      head.outcome = tcpconnection::socketFailure(kReceptionOp, "Erreur de recv2 ");
      return head;
    }
    received += more;
  }
}

Outcome takeEntityBytes(const char* bytes, size_t count, AnswerFile& file, int64_t& received) {
  received += static_cast<int64_t>(count);
  return file.write(bytes, count);
}

Outcome readEntity(Connection& socket, size_t bufferSize, AnswerFile& file, int64_t announcedLength,
                   int64_t& received) {
  std::vector<char> buffer(bufferSize);
  while (announcedLength != 0 && received < announcedLength) {
    platform::yieldProcessor();
    const int32_t count = socket.receive(buffer.data(), bufferSize);
    if (count == 0) break;
    if (count < 0) return tcpconnection::socketFailure(kReceptionOp, "Erreur de recv2 ");
    const Outcome written = takeEntityBytes(buffer.data(), static_cast<size_t>(count), file, received);
    if (!written.ok()) return written;
  }
  return Outcome::success();
}

Outcome receiveAnswer(Connection& socket, size_t bufferSize, AnswerFile& file) {
  const AnswerHead head = readHeader(socket, bufferSize);
  if (!head.outcome.ok()) return head.outcome;
  int64_t received = 0;
  Outcome outcome = takeEntityBytes(head.entityStart.data(), head.entityStart.size(), file, received);
  if (!outcome.ok()) return outcome;
  outcome = readEntity(socket, bufferSize, file, head.announcedLength, received);
  // Checked whatever ended the entity: a failed receive or write inside it is an incomplete answer.
  if (received == head.announcedLength) return outcome;
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur fichier corrompu");
  return Outcome::failure(code::kAnswerIncomplete);
}

}  // namespace reception

#pragma once
// How an answer's entity ends, as its header says (httptext::Framing): after its announced
// length, after its last chunk, or at the peer's close. The reception's one receive loop hands
// every receive to the decoder, which writes the entity's bytes to the answer file and says
// when the entity is whole and what a close or a failed receive means for it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Outcome.h"
#include "http/AnswerFile.h"
#include "http/ChunkedDecoder.h"
#include "http/HttpText.h"

namespace ondravel::http {

class EntityDecoder {
 public:
  // announcedLength: the Content-Length, for httptext::Framing::Length.
  EntityDecoder(httptext::Framing framing, int64_t announcedLength);

  // Writes the entity's bytes among these to the file: every byte by length (a receive's excess
  // included) or until close, the decoded data of the chunks. The file's failure, or (-7, 0),
  // logged, for a malformed chunk.
  Outcome take(const char* bytes, size_t count, AnswerFile& file);
  // Whether no more bytes belong to the entity: the announced ones have come (none announced
  // included), or the last chunk and its trailer.
  bool whole() const;
  // The entity by length counts the receive that completes it in the transfer's pace too, as it
  // always has; the others end at that receive.
  bool pacesItsLastReceive() const { return m_framing == httptext::Framing::Length; }
  // The peer closed before the entity was whole: the end of an entity until close, a cut one for
  // chunks; by length, settle() judges.
  Outcome closed() const;
  // A receive failed (the socket's failure, logged) before the entity was whole: a cut entity
  // (-7, 0), logged; by length, settle() judges.
  Outcome failedReceive(const Outcome& failure) const;
  // What the entity ended with. By length, unless a stop, a rate below the floor (ownOutcome) or
  // the file's failure ended it, an entity of another length than announced is cut: (-7, 0).
  Outcome settle(const Outcome& outcome, bool ownOutcome) const;
  // Whether the bytes taken end exactly with the entity: all the announced ones and no more, or
  // the last chunk's trailer and nothing after it. An entity until close never does.
  bool endsAtBoundary() const;

 private:
  httptext::Framing m_framing;
  int64_t m_announced;
  int64_t m_received = 0;  // by length; 64-bit: a part may exceed 2 GiB
  ChunkedDecoder m_chunks;
  std::string m_data;  // a receive's decoded chunk data
};

}  // namespace ondravel::http

#include "http/EntityDecoder.h"

#include "base/Log.h"

namespace ondravel::http {

namespace {

// The reception's lines carry the name of its step, as the rest of the reception's lines do.
constexpr const char* kReceptionOp = "CHttp::Get";

Outcome entityIncomplete() {
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur fichier corrompu");
  return Outcome::failure(code::kAnswerIncomplete);
}

}  // namespace

EntityDecoder::EntityDecoder(httptext::Framing framing, int64_t announcedLength)
    : m_framing(framing), m_announced(announcedLength) {}

Outcome EntityDecoder::take(const char* bytes, size_t count, AnswerFile& file) {
  switch (m_framing) {
    case httptext::Framing::Length: m_received += static_cast<int64_t>(count); break;
    case httptext::Framing::UntilClose: break;
    case httptext::Framing::Chunked: {
      m_data.clear();
      const ChunkedDecoder::State state = m_chunks.decode(bytes, count, m_data);
      const Outcome written = file.write(m_data.data(), m_data.size());
      if (!written.ok() || state != ChunkedDecoder::State::Malformed) return written;
      OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur bloc chunked invalide");
      return Outcome::failure(code::kAnswerIncomplete);
    }
  }
  return file.write(bytes, count);
}

bool EntityDecoder::whole() const {
  switch (m_framing) {
    case httptext::Framing::Length: return m_announced == 0 || m_received >= m_announced;
    case httptext::Framing::Chunked: return m_chunks.state() == ChunkedDecoder::State::Done;
    case httptext::Framing::UntilClose: break;
  }
  return false;
}

Outcome EntityDecoder::closed() const {
  switch (m_framing) {
    case httptext::Framing::Chunked: return entityIncomplete();
    case httptext::Framing::Length:
    case httptext::Framing::UntilClose: break;
  }
  return Outcome::success();
}

Outcome EntityDecoder::failedReceive(const Outcome& failure) const {
  return m_framing == httptext::Framing::Length ? failure : entityIncomplete();
}

Outcome EntityDecoder::settle(const Outcome& outcome, bool ownOutcome) const {
  if (m_framing != httptext::Framing::Length || m_received == m_announced || ownOutcome ||
      outcome.primary == code::kAnswerNotStored)
    return outcome;
  return entityIncomplete();
}

bool EntityDecoder::endsAtBoundary() const {
  switch (m_framing) {
    case httptext::Framing::Length: return m_received == m_announced;
    case httptext::Framing::Chunked: return m_chunks.state() == ChunkedDecoder::State::Done && m_chunks.beyond() == 0;
    case httptext::Framing::UntilClose: break;
  }
  return false;
}

}  // namespace ondravel::http

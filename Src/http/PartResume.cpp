#include "http/PartResume.h"

#include <utility>

#include "base/Log.h"
#include "http/HttpText.h"
#include "platform/ZoneFile.h"

namespace {
// The reception's lines carry the name of its step, as the rest of the reception's lines do.
constexpr const char* kReceptionOp = "CHttp::Get";
constexpr int32_t kPartialContent = 206;
constexpr int32_t kRangeNotSatisfiable = 416;
}  // namespace

PartResume::PartResume(std::string url, std::string path, PartRecord recorded, Keeper keep)
    : m_url(std::move(url)), m_path(std::move(path)), m_record(std::move(recorded)), m_keep(std::move(keep)) {}

void PartResume::prepare() {
  m_refused = false;
  m_offset = 0;
  uint64_t held = 0;
  if (!platform::zoneFileSize(m_path, held) || held == 0) return;
  const auto size = static_cast<int64_t>(held);
  const bool validated = !m_record.url.empty() && !m_record.validator.empty();
  const char* const why = !validated                ? "sans validateur du serveur"
                          : m_record.url != m_url   ? "enregistrée pour une autre URL"
                          : size >= m_record.length ? "pas plus courte que la partie"
                                                    : nullptr;
  if (why) {
    OND_LOG_WARN(kReceptionOp,
                 "partie " + m_path + " de " + std::to_string(size) + " octets " + why + ", elle reprend au début");
    return;
  }
  m_offset = size;
  OND_LOG_INFO(kReceptionOp, "reprise de la partie " + m_path + " à l'octet " + std::to_string(m_offset) + " sur " +
                                 std::to_string(m_record.length));
}

std::vector<std::string> PartResume::requestLines() const {
  if (m_offset == 0) return {};
  return {"Range: bytes=" + std::to_string(m_offset) + "-", "If-Range: " + m_record.validator};
}

// Unkept, the emptied record is still the one the next prepare() goes by; the whole part's record
// that follows is kept or fails the attempt.
void PartResume::forget() {
  m_record = PartRecord{};
  static_cast<void>(m_keep(m_record));
}

PartResume::Verdict PartResume::judge(const reception::AnswerHead& head) const {
  if (head.status != kPartialContent) return Verdict::Whole;
  const httptext::ContentRange range = httptext::contentRange(head.header);
  const bool rest = range.valid && range.first == m_offset && range.total == m_record.length &&
                    range.last + 1 == range.total && head.framing == httptext::Framing::Length &&
                    head.announcedLength == range.total - range.first;
  if (!rest) return Verdict::OtherRange;
  return httptext::repeatsValidator(head.header, m_record.validator) ? Verdict::Rest : Verdict::OtherValidator;
}

Outcome PartResume::refuse(const reception::AnswerHead& head, const std::string& why) {
  m_refused = true;
  OND_LOG_WARN(kReceptionOp, "réponse " + std::to_string(head.status) + " à la reprise de la partie " + m_path +
                                 " refusée (" + logmsg::escaped(why) + "), elle reprend au début");
  return Outcome::failure(code::kHttpStatus, head.status);
}

// The record goes with the bytes the file will hold: a validator only for an entity of known length.
bool PartResume::recordWhole(const reception::AnswerHead& head) {
  const bool known = head.framing == httptext::Framing::Length;
  m_record = {m_url, known ? httptext::rangeValidator(head.header) : std::string(), known ? head.announcedLength : 0};
  return m_keep(m_record);
}

Outcome PartResume::receive(Connection& socket, const reception::Limits& limits, AnswerFile& file,
                            std::string* retryAfter) {
  const reception::AnswerHead head = reception::readHeader(socket, limits.bufferSize, m_offset > 0);
  if (retryAfter) *retryAfter = head.retryAfter;
  if (m_offset > 0 && head.status == kRangeNotSatisfiable) return refuse(head, "plage non satisfaisable");
  if (!head.outcome.ok()) return head.outcome;
  switch (judge(head)) {
    case Verdict::Rest: break;
    case Verdict::OtherRange:
      return refuse(head, "Content-Range: " + httptext::headerValue(head.header, "Content-Range"));
    case Verdict::OtherValidator: {
      const std::string field = httptext::validatorField(m_record.validator);
      const std::string given = httptext::headerValue(head.header, field);
      return refuse(head, field + ": " + (given.empty() ? "aucun" : given) + " au lieu de " + m_record.validator);
    }
    case Verdict::Whole: {
      if (m_offset > 0) {
        OND_LOG_WARN(kReceptionOp, "le serveur renvoie la partie " + m_path + " entière, elle reprend au début");
        const Outcome emptied = file.restart();
        if (!emptied.ok()) return emptied;
      }
      // Bytes a later run could not tell from another publication's: none are written.
      if (!recordWhole(head)) return Outcome::failure(code::kStateNotSaved);
      break;
    }
  }
  return reception::receiveEntity(socket, limits, file, head);
}

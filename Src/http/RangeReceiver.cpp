#include "http/RangeReceiver.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "base/StdioFile.h"
#include "http/HttpText.h"
#include "platform/ZoneFile.h"

namespace ondravel::http {

namespace {

constexpr const char* kReceptionOp = "CHttp::Get";
constexpr int32_t kPartialContent = 206;
// A part's header line is short ("Content-Range: bytes 0-99/1000"): a longer one is no part's.
constexpr size_t kMaxPartLine = 1024;
// The bytes read back from the file at a time.
constexpr size_t kDeliveryBlock = size_t{256} * 1024;

// The range of a Content-Range of the file of that total; false for another file or another form.
bool rangeOf(const std::string& header, uint64_t total, ByteRange& range) {
  const httptext::ContentRange given = httptext::contentRange(header);
  if (!given.valid || static_cast<uint64_t>(given.total) != total) return false;
  range = {static_cast<uint64_t>(given.first), static_cast<uint64_t>(given.last)};
  return true;
}

// The range's bytes, read from the body where it stands, to the writer.
bool copyRange(std::FILE* body, const ByteRange& range, const RangeReceiver::Writer& write, std::string& why) {
  std::vector<char> block(kDeliveryBlock);
  for (uint64_t done = 0; done < range.size();) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block.size(), range.size() - done));
    const size_t read = std::fread(block.data(), 1, wanted, body);
    if (read == 0) return why = "réponse aux plages coupée", false;
    if (!write(range.first + done, block.data(), read)) return why = "écriture des plages reçues impossible", false;
    done += read;
  }
  return true;
}

// A part's header lines up to its blank line, after the delimiter line that stands for a status
// line (no field), so that the header's reader reads its fields.
bool partHeader(std::FILE* body, const std::string& delimiter, std::string& header) {
  header = delimiter + "\r\n";
  std::string line;
  while (readLinePiece(body, kMaxPartLine, line)) {
    if (line.empty()) return true;
    if (line.size() >= kMaxPartLine) return false;
    header += line + "\r\n";
  }
  return false;
}

// Whether every range asked for lies within the union of those received.
bool covered(const std::vector<ByteRange>& asked, std::vector<ByteRange> received) {
  std::sort(received.begin(), received.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> joined;
  for (const ByteRange& range : received) {
    if (!joined.empty() && range.first <= joined.back().last + 1)
      joined.back().last = std::max(joined.back().last, range.last);
    else
      joined.push_back(range);
  }
  return std::all_of(asked.begin(), asked.end(), [&joined](const ByteRange& range) {
    return std::any_of(joined.begin(), joined.end(), [&range](const ByteRange& span) {
      return span.first <= range.first && range.last <= span.last;
    });
  });
}

// The parts of a multipart body: preamble, then each part's delimiter, header and bytes, up to
// the closing delimiter.
bool readParts(std::FILE* body, const std::string& boundary, uint64_t total, const RangeReceiver::Writer& write,
               std::vector<ByteRange>& received, std::string& why) {
  const std::string delimiter = "--" + boundary;
  std::string line;
  do {
    if (!readLinePiece(body, kMaxPartLine, line)) return why = "réponse aux plages sans partie", false;
  } while (line != delimiter);
  for (;;) {
    std::string header;
    ByteRange range;
    if (!partHeader(body, delimiter, header) || !rangeOf(header, total, range))
      return why = "partie sans plage du fichier (Content-Range)", false;
    if (!copyRange(body, range, write, why)) return false;
    received.push_back(range);
    // The part's bytes end with CR LF, then the next delimiter.
    if (!readLinePiece(body, kMaxPartLine, line) || !line.empty() || !readLinePiece(body, kMaxPartLine, line))
      return why = "partie plus longue que sa plage ou réponse coupée", false;
    if (line == delimiter + "--") return true;
    if (line != delimiter) return why = "délimiteur de partie attendu", false;
  }
}

}  // namespace

RangeReceiver::RangeReceiver(std::vector<ByteRange> ranges, uint64_t total)
    : m_ranges(std::move(ranges)), m_total(total) {}

void RangeReceiver::prepare() {
  m_boundary.clear();
  m_single = {};
  m_refusal.clear();
}

std::vector<std::string> RangeReceiver::requestLines() const {
  std::string line = "Range: bytes=";
  for (const ByteRange& range : m_ranges)
    line += (&range == &m_ranges.front() ? "" : ",") + std::to_string(range.first) + "-" + std::to_string(range.last);
  return {line};
}

Outcome RangeReceiver::receive(Connection& socket, const reception::Limits& limits, AnswerFile& file,
                               std::string& retryAfter) {
  const reception::AnswerHead head = reception::readHeader(socket, limits.bufferSize, true);
  retryAfter = head.retryAfter;
  if (!head.outcome.ok()) return head.outcome;
  if (head.status != kPartialContent)
    m_refusal = "le serveur ignore les plages (" + std::to_string(head.status) + ")";
  else if ((m_boundary = httptext::multipartBoundary(head.header)).empty() && !rangeOf(head.header, m_total, m_single))
    m_refusal =
        "réponse 206 sans plage du fichier (Content-Range: " + httptext::headerValue(head.header, "Content-Range") +
        ")";
  if (!m_refusal.empty()) {
    OND_LOG_WARN(kReceptionOp, "demande de plages refusée : " + logmsg::escaped(m_refusal));
    return Outcome::failure(code::kHttpStatus, head.status);
  }
  return reception::receiveEntity(socket, limits, file, head);
}

bool RangeReceiver::deliver(const std::string& path, const Writer& write, std::string& why) const {
  const StdioFile body(platform::openZoneStream(path, platform::ZoneAccess::Read));
  if (!body) return why = "réponse aux plages illisible", false;
  std::vector<ByteRange> received;
  if (m_boundary.empty()) {
    if (!copyRange(body.get(), m_single, write, why)) return false;
    if (std::fgetc(body.get()) != EOF) return why = "réponse plus longue que sa plage", false;
    received.push_back(m_single);
  } else if (!readParts(body.get(), m_boundary, m_total, write, received, why)) {
    return false;
  }
  return covered(m_ranges, received) || (why = "plage demandée absente de la réponse", false);
}

}  // namespace ondravel::http

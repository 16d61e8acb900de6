#pragma once
// The resume of a part's transfer. An interrupted transfer (a failed attempt, a stop, a crash)
// leaves its bytes in the part file, and the caller keeps what the server said of the whole part
// when its transfer began: the part's URL, its validator (httptext::rangeValidator) and its length
// (statefile::PartRecord). The transport never writes that record itself: it hands each record to
// keep to the caller's keeper, which the run's owner makes record it in the state file. The next
// request for that URL asks only for the rest
// under that validator ("Range: bytes=N-", "If-Range"):
//  - a 206 whose Content-Range is exactly the rest of the recorded length, under the same
//    validator (httptext::repeatsValidator), is appended;
//  - a 200 (the file changed, so the validator no longer matched, or the server ignores ranges)
//    writes the part again from its start;
//  - any other answer to the range (a 206 at another offset, of another length or with another
//    validator, a 416) is refused after a log line, and the request is made again for the whole
//    part.
// A part whose answer gave no validator or no Content-Length is never resumed: bytes of two
// versions of a file are never joined. Agent answers have no PartResume: they are always fetched
// whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "config/StateFile.h"
#include "http/AnswerFile.h"
#include "http/Connection.h"
#include "http/Reception.h"

class PartResume {
 public:
  using PartRecord = ondravel::config::statefile::PartRecord;
  // Keeps a record, before the bytes it goes with are written; false when it could not be kept.
  using Keeper = std::function<bool(const PartRecord&)>;

  // The part at url into the file at path; recorded is what the caller keeps of the part (of this
  // run or of an earlier one), keep takes every record that replaces it.
  PartResume(std::string url, std::string path, PartRecord recorded, Keeper keep);

  const std::string& url() const { return m_url; }
  const std::string& path() const { return m_path; }

  // Before each request: the part file's size. The offset to ask from is the file's size when the
  // record is this URL's, has a validator, and the file is shorter than the recorded length;
  // otherwise 0, the whole part (logged when the file held bytes).
  void prepare();
  int64_t offset() const { return m_offset; }
  // "Range: bytes=N-" and "If-Range: <validator>" when an offset is asked; none otherwise.
  std::vector<std::string> requestLines() const;

  // The answer on the connection into the part file, opened at its end when an offset is asked,
  // at its start otherwise: the header (a 206 accepted when an offset was asked), then, for an
  // answer that is the rest, its entity appended; for a whole one (200), the file emptied, the
  // record written (before any entity byte, so that a crash leaves a record that matches the
  // file: it goes to the keeper), then its entity; (-13, 0) when the keeper could not keep it,
  // nothing of the entity written. A refused answer gives (-10001, its status) and refused() is true.
  // retryAfter, when given, receives the head's Retry-After field (reception::AnswerHead).
  Outcome receive(Connection& socket, const reception::Limits& limits, AnswerFile& file,
                  std::string* retryAfter = nullptr);
  // Whether the last answer to a range was refused: the caller asks again for the whole part.
  bool refused() const { return m_refused; }
  // Empties the record, handed to the keeper: the next prepare() asks for the whole part.
  void forget();

 private:
  enum class Verdict { Rest, Whole, OtherRange, OtherValidator };
  Verdict judge(const reception::AnswerHead& head) const;
  Outcome refuse(const reception::AnswerHead& head, const std::string& why);
  bool recordWhole(const reception::AnswerHead& head);

  std::string m_url;
  std::string m_path;
  PartRecord m_record;
  Keeper m_keep;
  int64_t m_offset = 0;
  bool m_refused = false;
};

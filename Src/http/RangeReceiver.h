#pragma once
// Ranges of a file fetched in one request ("Range: bytes=0-99,200-299"). The answer's entity goes
// to the sink's file as it comes, like any entity: a multipart/byteranges body, or the bytes of a
// single range. deliver() then reads it back from disk, part by part, and hands each byte to the
// writer at its offset in the file the ranges belong to, so that memory stays bounded whatever the
// ranges' size. Only a 206 answers ranges: a 200 says that the server ignores them (nginx with
// max_ranges 0, a server without Range support), and settles the request: no other attempt asks
// again, and its entity, the whole file, is not read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ByteRange.h"
#include "http/AnswerReceiver.h"

namespace ondravel::http {

class RangeReceiver : public AnswerReceiver {
 public:
  // Where the ranges' bytes go: false when they cannot be written.
  using Writer = std::function<bool(uint64_t offset, const char* data, size_t size)>;

  // ranges: at least one, in the file's order, none overlapping; total: the file's size, which
  // every part's Content-Range must give (another total is another file).
  RangeReceiver(std::vector<ByteRange> ranges, uint64_t total);

  void prepare() override;
  // "Range: bytes=FIRST-LAST,...".
  std::vector<std::string> requestLines() const override;
  AnswerFile::Opening opening() const override { return AnswerFile::Opening::Start; }
  // The header: a 206 of a multipart/byteranges entity, or of one Content-Range of the file, has
  // its entity received into the file; a 200, or a 206 of neither form, gives (-10001, its status)
  // without its entity, and settles the request.
  Outcome receive(Connection& socket, const reception::Limits& limits, AnswerFile& file,
                  std::string& retryAfter) override;
  bool askAgain() override { return false; }
  bool settled() const override { return !m_refusal.empty(); }
  // Why the last answer settled the request ("le serveur ignore les plages (200)"); empty when it
  // did not.
  const std::string& refusal() const { return m_refusal; }

  // The received answer, read back from the file at path, handed to write range by range; false,
  // with why, when it is not an answer to the ranges: a part of another file (its total) or out of
  // it, a body cut or longer than its parts, a part's header that cannot be read, a range asked
  // for that no part covers, or bytes the writer refuses.
  bool deliver(const std::string& path, const Writer& write, std::string& why) const;

 private:
  std::vector<ByteRange> m_ranges;
  uint64_t m_total;
  std::string m_boundary;  // of a multipart answer; empty for a single range
  ByteRange m_single;      // the single range's Content-Range
  std::string m_refusal;
};

}  // namespace ondravel::http

#pragma once
// How the transport asks for an answer that is not a plain whole entity, and receives it: the
// rest of a part (PartResume), or ranges of a file (http/RangeReceiver.h). CHttp asks the receiver
// for the request's extra lines before each request, opens the sink's file where it says, and
// hands it the connection once the request went.
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "http/AnswerFile.h"
#include "http/Connection.h"
#include "http/Reception.h"

namespace ondravel::http {

class AnswerReceiver {
 public:
  virtual ~AnswerReceiver() = default;

  // Before each request.
  virtual void prepare() = 0;
  // The lines the request adds to its header ("Range: ...").
  virtual std::vector<std::string> requestLines() const = 0;
  // Where the sink's file is opened: at its end, when the answer goes on after its bytes.
  virtual AnswerFile::Opening opening() const = 0;
  // The answer on the connection, its entity into the open file; retryAfter receives the head's
  // Retry-After field (reception::AnswerHead).
  virtual Outcome receive(Connection& socket, const reception::Limits& limits, AnswerFile& file,
                          std::string& retryAfter) = 0;
  // After a request that did not receive its answer: true when the receiver asks for it again at
  // once, within the same attempt, in another form (a part asked for whole after a refused range).
  virtual bool askAgain() = 0;
  // Whether the last answer settles the request, which no other attempt would change (a server
  // that ignores ranges).
  virtual bool settled() const = 0;

 protected:
  AnswerReceiver() = default;
  AnswerReceiver(const AnswerReceiver&) = default;
  AnswerReceiver& operator=(const AnswerReceiver&) = default;
};

}  // namespace ondravel::http

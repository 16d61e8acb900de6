#pragma once
// Where the parts of a run's file lists are asked: the mirrors of [Communication] MIRRORS in their
// order, then URL_LANCEMENT, whose agents alone say what a version holds. A mirror that fails a
// part (its transfer failed after its attempts, a 404, bytes the release index refuses) is skipped
// for the rest of the run, and the next source continues the same part. The download procedure of
// a run holds one.
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "config/StateFile.h"

namespace ondravel::procedures {

class PartSources {
 public:
  using PartRecord = ondravel::config::statefile::PartRecord;

  // With no key (verified false), the mirrors that are not https are named in one warning: their
  // bytes are held to nothing but an unsigned index's digests, if the server has one.
  PartSources(std::vector<std::string> mirrors, bool verified);

  // The mirrors not skipped, in their order.
  const std::vector<std::string>& live() const { return m_live; }
  // The mirror failed a part with that outcome: skipped from now on, logged.
  void skip(const std::string& mirror, const Outcome& failure);
  // The record of the part being resumed, for its request at url below base: a record of the same
  // part at another source of the run (a mirror or the server) goes on under url, so that the
  // bytes another source left are resumed under the validator it gave (a source that serves other
  // bytes answers the range with the whole part); any other record is left as it is.
  PartRecord carried(PartRecord record, const std::string& base, const std::string& url,
                     const std::string& server) const;

 private:
  // Whether text is base followed by the path below it that url has below urlBase.
  static bool sameBelow(const std::string& text, const std::string& base, const std::string& url,
                        const std::string& urlBase);

  std::vector<std::string> m_all;
  std::vector<std::string> m_live;
};

}  // namespace ondravel::procedures

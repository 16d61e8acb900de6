#pragma once
// The one save of the state file for a part of a version (statefile::partBegins). It is made when
// the part's answer has its header, before any byte of the entity reaches the part file, with the
// record that answer gives (PartResume's keeper); or, for a part that ends without such an answer
// (a failure, a stop, the rest of a part that an earlier run began), as the part ends, with the
// record the state file holds. Until then the state file says what it said after the part before:
// a run cut then resumes at that part, whose bytes the package already holds, and cuts the
// package back to the length recorded with it (resumedPackage), so that they are not joined twice.
#include <cstdint>
#include <string>
#include <utility>

#include "config/StateFile.h"

namespace ondravel::procedures {

class PartBeginning {
 public:
  explicit PartBeginning(config::statefile::PartStart start) : m_start(std::move(start)) {}

  // The part begins with this record: saved; false when the save failed.
  bool keep(const config::statefile::PartRecord& record);
  // Saved now with the record the state file holds, unless it was saved already; false when the
  // save failed.
  bool ensure();

  // The line a run that resumes a version at resumeAt goes on with, the package at packagePath
  // cut back to the length the state file recorded with that line: resumeAt, once the package
  // holds exactly that many bytes (or no length is recorded, as in a state file of an earlier
  // release); 1, the version again from its first part, logged, when the package holds fewer or
  // cannot be cut.
  static int32_t resumedPackage(const std::string& packagePath, int32_t resumeAt);

 private:
  config::statefile::PartStart m_start;
  bool m_saved = false;
};

}  // namespace ondravel::procedures

#pragma once
// The record of what a staged tree amounts to: the file kStagedRecord (hostkit/WorkingZones.h)
// that the component's staging writes beside CIBLE's mark, and an installer (the apply step,
// hostkit/TreeInstall.h) reads:
//
//   ondravel-staged 1
//   version 2.0
//   form changes
//   remove old%20name.txt
//
// "form whole": the application's directory becomes exactly the staged tree. "form changes": it
// loses each removed entry (a path as encodePathField writes it), then takes the staged tree laid
// over it.
#include <optional>
#include <string>
#include <vector>

namespace ondravel::hostkit {

struct StagedRecord {
  std::string version;
  bool whole = false;
  std::vector<std::string> removals;  // decoded, each isTreePath
};

// The record's text.
std::string stagedRecordText(const StagedRecord& record);
// The record a text holds; nothing for another text: a first line other than "ondravel-staged 1",
// no version or form line, a form other than whole or changes, a line of another keyword, a
// removal badly encoded or that is no isTreePath.
std::optional<StagedRecord> readStagedRecord(const std::string& text);

}  // namespace ondravel::hostkit

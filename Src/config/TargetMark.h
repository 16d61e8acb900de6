#pragma once
// Whether the target directory (CIBLE) is the component's own. A run empties CIBLE recursively,
// which is sound only for a directory the component created or found empty: such a directory
// carries the mark kTargetMark (hostkit/WorkingZones.h), a small file of the component's own. The
// host program tells a user why a target was refused by the same rule (tools/ondravel/ZoneAdvice.cpp).
#include <string>

namespace targetmark {

// True when the target carries the mark: a regular file of that name itself, never a link.
bool isMarked(const std::string& cible);
// True when the target is a directory (or a link to one) that holds entries and no mark: files of
// someone else, which a run would delete.
bool holdsForeignEntries(const std::string& cible);
// True when the line of the flag file names the target (the path after the first '|', compared
// resolved) as that of an earlier staging: a target the component staged into before it marked
// its targets.
bool namedByFlagFile(const std::string& cible, const std::string& flagFile);
// Writes the mark into the target unless it carries one; false, with the system's last error,
// when it cannot (anything else at the mark's name included).
bool mark(const std::string& cible);

}  // namespace targetmark

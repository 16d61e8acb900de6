#pragma once
// The check that keeps a run from emptying what the component does not own. The start of every
// run empties the target directory (CIBLE) recursively and deletes the plain files of the working
// directory (EXTRACT), so a target that holds the working directory, the host's files or the
// whole file system would destroy them.
#include <string>
#include <vector>

namespace zonesafety {

// A directory the target may neither be nor contain, with the words the log names it by.
struct KeptDirectory {
  const char* name;
  std::string path;
};

// The process's current directory, the directory of the component's own file and that of the
// host program; one whose path cannot be had is left out.
std::vector<KeptDirectory> processDirectories();
// processDirectories and, when the configuration names one, the local source (LOCAL_DIR): the
// host's own packages, which a run emptying it would lose.
std::vector<KeptDirectory> keptDirectories(const std::string& localSource);

// Why the zones may not be used, in words for the log; empty when they may. Refused: an empty
// EXTRACT or CIBLE; an EXTRACT, a CIBLE or a kept directory that starts with '~', which names the
// home directory only to a shell (the system would create a directory named "~"); a CIBLE that is
// the root directory, or the same as or an ancestor of EXTRACT, of the user's home directory
// (platform::homeDirectory) or of a kept directory; an EXTRACT that is the root, the home
// directory or an ancestor of it, or a kept directory itself (its plain files would go). Paths
// compare resolved (platform::resolvedPath): links and ".." followed, a directory still to be
// created by its nearest existing ancestor.
std::string refusal(const std::string& extract, const std::string& cible, const std::vector<KeptDirectory>& kept);

// Why the component may not take CIBLE as its own, in words for the log; empty when it may: a
// CIBLE that is missing or empty, that carries the mark, or that the flag file names as the target
// of an earlier staging (targetmark). Anything else holds files of someone else.
std::string ownershipRefusal(const std::string& cible, const std::string& flagFile);

}  // namespace zonesafety

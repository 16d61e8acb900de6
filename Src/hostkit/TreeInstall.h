#pragma once
// The apply step a host's installer would otherwise write by hand: the staged tree (CIBLE, as the
// flag file names it) installed into the application's directory DIR, with the tree it replaces
// kept for a rollback.
//
// Everything happens beside DIR, in its parent directory, so that every move is a rename on one
// file system: DIR.ondravel-new (the new tree, built there), DIR.ondravel-previous (the tree
// replaced last, one generation), DIR.ondravel-aside (the old tree between two renames where the
// file system cannot exchange two names in one step) and DIR.ondravel-journal (the step in
// progress). The new tree goes in by one exchange of names (renameat2 RENAME_EXCHANGE), so that a
// crash at any moment leaves DIR holding the old tree or the new one, whole; the journal, saved
// whole before each step, lets the next apply or rollback finish a step that was under way (the
// swap had happened) or undo it (it had not). NUMERO_VERSION of Ondravel.ini is written after the
// swap, so that the next check asks from the version installed. Open files stay readable: a rename
// moves names, not the files behind them.
//
// Every tree installed carries the mark kApplicationMark (hostkit/WorkingZones.h) with its version:
// DIR must carry it, or be absent or empty, to be replaced.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/InstallFiles.h"
#include "hostkit/StagedRecord.h"

namespace ondravel::hostkit {

// A refusal or a failure of apply or rollback, in one line that names the cause and what to change.
class InstallError : public std::runtime_error {
 public:
  explicit InstallError(const std::string& line) : std::runtime_error(line) {}
};

// The version a staging left, and where: the flag file's line "version|target".
struct StagedVersion {
  std::string version;
  std::string tree;
};
// The flag file's first line read; nothing when it is no "version|path" with both parts.
std::optional<StagedVersion> readFlagLine(const std::string& text);

// A release index at hand (a local source's), with the path it was read from.
struct IndexAtHand {
  std::string path;
  std::string text;
};

class TreeInstall {
 public:
  // directory: DIR, absolute; ini: the Ondravel.ini whose NUMERO_VERSION follows the installed tree.
  TreeInstall(const std::string& directory, const std::string& ini, InstallFiles& files);

  // Installs the staged tree, after finishing or undoing an operation a crash interrupted, as its
  // record says (a whole tree as it is; changes over DIR's tree, its removed entries gone). The
  // index, when one is at hand, must name the staged version after NUMERO_VERSION. Returns what was done,
  // in one line; throws InstallError.
  std::string apply(const StagedVersion& staged, const std::optional<IndexAtHand>& index);
  // Brings the previous tree back into DIR (the replaced one becomes the previous tree, so that a
  // second rollback undoes the first), and its version into NUMERO_VERSION. An apply a crash
  // interrupted before its swap is only undone. Returns what was done; throws InstallError.
  std::string rollback();

 private:
  enum class Operation { Apply, Rollback };
  struct Journal {
    Operation operation = Operation::Apply;
    std::string step;
    std::string version;   // the version the operation installs
    std::string replaced;  // the version it replaces
  };
  enum class Recovery { None, Finished, Undone };

  Recovery recover(Journal& interrupted);
  void save(const Journal& journal);
  void clear();
  void finish(Journal journal);
  void swapIn(const std::string& source);
  const std::string& sourceOf(Operation operation) const;
  std::string markVersion(const std::string& tree);
  void writeMark(const std::string& tree, const std::string& version);
  std::string iniVersion() const;
  // The staged tree's record (hostkit/StagedRecord.h), checked: nothing without one (a staging
  // without a release index), whose tree is installed as it is.
  std::optional<StagedRecord> stagedRecord(const StagedVersion& staged);
  // The new tree beside DIR: the staged tree for a whole tree (or without a record); for changes,
  // DIR's tree without the removed entries, the staged tree laid over it. Neither carries the record.
  void build(const StagedVersion& staged, const std::optional<StagedRecord>& record);
  // Each removal below the new tree, never through a link on the way.
  bool removeFromFresh(const std::vector<std::string>& removals);
  void checkIni();
  void checkTarget();
  // False when DIR (followed, if a link) lies on another file system than its parent directory.
  bool onParentFileSystem();
  void checkStaged(const StagedVersion& staged);
  void checkIndex(const std::optional<IndexAtHand>& index, const std::string& version);
  [[noreturn]] void fail(const std::string& what);

  InstallFiles& m_files;
  std::string m_directory;
  std::string m_parent;
  std::string m_ini;
  std::string m_fresh;
  std::string m_previous;
  std::string m_aside;
  std::string m_journal;
};

}  // namespace ondravel::hostkit

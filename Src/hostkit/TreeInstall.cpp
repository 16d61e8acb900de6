/*
 * Installs a staged tree as the application's directory, or brings the previous tree back, by
 * building or keeping trees beside the directory and swapping names. apply and rollback both start
 * with recover, which finishes or undoes what an earlier run left, then check their preconditions,
 * then save a journal before they swap. finish does the work after the swap, for a normal run and
 * for a recovered one alike. A refused precondition throws InstallError directly, while a failed
 * file operation goes through fail, which adds the last error of m_files.
 */
#include "hostkit/TreeInstall.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "hostkit/IndexSummary.h"
#include "hostkit/ProfileReader.h"
#include "hostkit/StagedRecord.h"
#include "hostkit/WorkingZones.h"

namespace ondravel::hostkit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalFormatLine = "ondravel-install 1";
constexpr const char* kMarkText =
    "This directory is an application's directory that `ondravel apply` installs into: keep this file.\n";
// Used in the mark and in the journal alike; the blank is part of the keyword, so what lineValue
// returns starts at the version itself.
constexpr const char* kVersionKey = "version ";
constexpr size_t kVersionCapacity = 256;
// The steps of an operation, in their order; "build" only for an apply.
constexpr const char* kBuild = "build";
// The journal names the step under way, not one completed: at "swap" the names may or may not have
// changed already, and recover looks at the directory to tell.
constexpr const char* kSwap = "swap";
// The new tree is in place; the replaced one may still have to move to m_previous.
constexpr const char* kKeep = "keep";
// Only NUMERO_VERSION in the ini is left to bring up to date.
constexpr const char* kRecordVersion = "version";

// True when path is dir or lies below it, both compared resolved as far as they exist.
bool isWithin(const std::string& path, const std::string& dir) {
  std::error_code error;
  const fs::path inner = fs::weakly_canonical(path, error);
  const fs::path outer = fs::weakly_canonical(dir, error);
  // Compared element by element and not as text: /srv/app2 is not within /srv/app, while /srv/app
  // is within itself.
  return !error && std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

const char* operationName(bool apply) { return apply ? "apply" : "rollback"; }

// The value after "key " on a line of text; nothing when no line starts so.
std::optional<std::string> lineValue(const std::string& text, const std::string& key) {
  // The first matching line wins. A line that is the keyword alone gives an empty value, which is
  // not the same as nothing.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  return std::nullopt;
}

// The elements of a staged record's path: both separators count, as they do for the component.
std::vector<std::string> pathElements(const std::string& path) {
  std::vector<std::string> elements;
  size_t begin = 0;
  // "lib\old/a.txt" gives lib, old and a.txt; a path without a separator gives itself as the one
  // element.
  for (size_t end = path.find_first_of("/\\"); end != std::string::npos; end = path.find_first_of("/\\", begin)) {
    elements.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  elements.push_back(path.substr(begin));
  return elements;
}

}  // namespace

std::optional<StagedVersion> readFlagLine(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  // The first bar splits the line, so a later one stays in the second half: "2.0|/srv/new" gives
  // 2.0 and /srv/new. An empty half refuses the line.
  const std::string::size_type bar = line.find('|');
  if (bar == std::string::npos || bar == 0 || bar + 1 == line.size()) return std::nullopt;
  return StagedVersion{line.substr(0, bar), line.substr(bar + 1)};
}

TreeInstall::TreeInstall(const std::string& directory, const std::string& ini, InstallFiles& files)
    : m_files(files), m_directory(fs::path(directory).lexically_normal().string()), m_ini(ini) {
  while (m_directory.size() > 1 && m_directory.back() == '/') m_directory.pop_back();
  // Taken after the trailing slashes are gone: the parent of "/srv/app/" would come out as
  // "/srv/app", and the names below would lie inside the directory instead of beside it.
  m_parent = fs::path(m_directory).parent_path().string();
  m_fresh = m_directory + ".ondravel-new";
  m_previous = m_directory + ".ondravel-previous";
  m_aside = m_directory + ".ondravel-aside";
  m_journal = m_directory + ".ondravel-journal";
}

// Call it straight after the operation that failed, before another call on m_files can change the
// last error. It never returns, which callers rely on when they use a result after testing it.
void TreeInstall::fail(const std::string& what) { throw InstallError(what + ": " + m_files.lastError()); }

std::string TreeInstall::apply(const StagedVersion& staged, const std::optional<IndexAtHand>& index) {
  Journal interrupted;
  // Before the checks, because an interrupted swap may have left the directory absent, and they
  // would judge that state instead of the recovered one.
  const Recovery recovery = recover(interrupted);
  const std::string recovered =
      recovery == Recovery::None
          ? ""
          : std::string(recovery == Recovery::Finished ? " (finished the interrupted " : " (undid the interrupted ") +
                operationName(interrupted.operation == Operation::Apply) + " first)";
  checkIni();
  checkStaged(staged);
  checkTarget();
  if (m_files.kind(m_directory) == PathKind::Directory && markVersion(m_directory) == staged.version) {
    // The tree needs no work, but the ini may still name another version: starting at the last
    // step, finish only brings NUMERO_VERSION in line. This comes before checkIndex, which would
    // refuse a repeated apply because the staged version no longer comes after the installed one.
    Journal done{Operation::Apply, kRecordVersion, staged.version, ""};
    finish(done);
    return staged.version + " is installed in " + m_directory + " already" + recovered;
  }
  checkIndex(index, staged.version);
  const std::optional<StagedRecord> record = stagedRecord(staged);
  Journal journal{Operation::Apply, kBuild, staged.version, iniVersion()};
  // A directory found empty becomes the application's, and the tree it was keeps its version.
  if (m_files.kind(m_directory) == PathKind::Directory && markVersion(m_directory).empty())
    writeMark(m_directory, journal.replaced);
  // Saved before the build, so that a run interrupted while copying is known as one to undo:
  // recover then removes the partial m_fresh.
  save(journal);
  build(staged, record);
  // The mark must be in the new tree before the swap: its version is how recover tells whether the
  // swap took place.
  writeMark(m_fresh, staged.version);
  journal.step = kSwap;
  save(journal);
  swapIn(m_fresh);
  finish(journal);
  // Looked up after finish, which is what moves the replaced tree to m_previous; a first install
  // may have none to mention.
  const std::string kept = m_files.kind(m_previous) == PathKind::Directory
                               ? " (" + markVersion(m_previous) + " kept for ondravel rollback)"
                               : "";
  return staged.version + " installed in " + m_directory + kept + recovered;
}

std::string TreeInstall::rollback() {
  Journal interrupted;
  const Recovery recovery = recover(interrupted);
  // Undoing the apply already leaves the user with the old tree. Going on would bring back the one
  // before it, a version too far.
  if (recovery == Recovery::Undone && interrupted.operation == Operation::Apply)
    return "the interrupted apply of " + interrupted.version + " was undone: " + m_directory + " holds " +
           markVersion(m_directory) + " as before";
  // Going on here would swap the two trees once more and undo the rollback just finished. After a
  // finished apply or an undone rollback, the rollback asked for still has to be done below.
  if (recovery == Recovery::Finished && interrupted.operation == Operation::Rollback)
    return "the interrupted rollback was finished: " + interrupted.version + " is back in " + m_directory;
  checkIni();
  if (m_files.kind(m_previous) != PathKind::Directory || markVersion(m_previous).empty())
    throw InstallError("no previous tree to bring back: " + m_previous +
                       " is absent or carries no mark (ondravel apply keeps the tree it replaces there)");
  checkTarget();
  Journal journal{Operation::Rollback, kSwap, markVersion(m_previous), markVersion(m_directory)};
  // finish takes whatever lies at m_aside for the tree just replaced, so a leftover there would be
  // kept in place of the real one.
  if (!m_files.removeTree(m_aside)) fail("cannot remove the leftover " + m_aside);
  save(journal);
  swapIn(m_previous);
  finish(journal);
  return journal.version + " brought back in " + m_directory + " (" + journal.replaced +
         " kept: ondravel rollback again brings it back)";
}

TreeInstall::Recovery TreeInstall::recover(Journal& interrupted) {
  // clear removes the journal as the last act of each operation, so without one there is nothing
  // to finish or undo.
  if (m_files.kind(m_journal) == PathKind::Absent) return Recovery::None;
  const std::optional<std::string> text = m_files.read(m_journal);
  const std::optional<std::string> operation = text ? lineValue(*text, "operation ") : std::nullopt;
  const std::optional<std::string> step = text ? lineValue(*text, "step ") : std::nullopt;
  const std::optional<std::string> version = text ? lineValue(*text, kVersionKey) : std::nullopt;
  const std::optional<std::string> replaced = text ? lineValue(*text, "replaces ") : std::nullopt;
  // A journal that lacks a field is refused, not guessed at: a wrong guess could remove or rename
  // the wrong tree.
  if (!text || text->compare(0, std::string(kJournalFormatLine).size(), kJournalFormatLine) != 0 || !operation ||
      (*operation != "apply" && *operation != "rollback") || !step || !version || !replaced)
    throw InstallError("the journal " + m_journal + " is not one that ondravel apply writes: look at " + m_directory +
                       " and its .ondravel-* siblings, then remove it");
  interrupted = Journal{*operation == "apply" ? Operation::Apply : Operation::Rollback, *step, *version, *replaced};
  const std::string& source = sourceOf(interrupted.operation);
  // An absent directory at this step also occurs in a first install interrupted before its one
  // rename. Either way the source is complete, so moving it in finishes the swap.
  if (interrupted.step == kSwap && m_files.kind(m_directory) == PathKind::Absent &&
      m_files.kind(source) == PathKind::Directory && !m_files.rename(source, m_directory))
    fail("cannot finish the swap of " + source + " into " + m_directory);
  // Past the swap step the answer is known; at that step the mark decides. With 2.0 in the
  // journal, a directory marked 2.0 has been swapped, and one marked 1.0 has not.
  const bool swapped =
      interrupted.step != kBuild && (interrupted.step != kSwap || markVersion(m_directory) == interrupted.version);
  if (swapped) {
    finish(interrupted);
    return Recovery::Finished;
  }
  // Only an apply has a tree to discard: the source of a rollback is m_previous, which must
  // survive. The journal goes last, so that a failure here is taken up again by the next run.
  if (interrupted.operation == Operation::Apply && !m_files.removeTree(m_fresh))
    fail("cannot remove the unfinished tree " + m_fresh);
  clear();
  return Recovery::Undone;
}

void TreeInstall::save(const Journal& journal) {
  // The keywords must stay those recover looks up. The replaced version may be empty, when the ini
  // names none; its line is still written, since recover refuses a journal without it.
  const std::string text = std::string(kJournalFormatLine) + "\noperation " +
                           operationName(journal.operation == Operation::Apply) + "\nstep " + journal.step + "\n" +
                           kVersionKey + journal.version + "\nreplaces " + journal.replaced + "\n";
  if (!m_files.save(m_journal, text)) fail("cannot save the journal " + m_journal);
}

void TreeInstall::clear() {
  if (!m_files.removeTree(m_journal)) fail("cannot remove the journal " + m_journal);
}

// The steps after the swap, each one safe to run again: the old tree becomes the previous one,
// then NUMERO_VERSION follows the tree installed.
void TreeInstall::finish(Journal journal) {
  // The step is where to enter: from swap all the work below runs, from "version" only the ini's
  // part. Each step is saved before its work starts, so an interrupted run resumes at that work.
  if (journal.step == kSwap) {
    journal.step = kKeep;
    save(journal);
  }
  if (journal.step == kKeep) {
    // After the two-rename swap the replaced tree lies at m_aside; after an exchange it lies under
    // the name the source had.
    const std::string& old = m_files.kind(m_aside) != PathKind::Absent ? m_aside : sourceOf(journal.operation);
    // A rollback by exchange has already put the old tree at m_previous. When old is absent,
    // either nothing was replaced or an earlier run had moved it; going on then would delete the
    // kept tree with nothing to put in its place.
    if (old != m_previous && m_files.kind(old) != PathKind::Absent &&
        (!m_files.removeTree(m_previous) || !m_files.rename(old, m_previous)))
      fail("cannot keep the replaced tree as " + m_previous);
    journal.step = kRecordVersion;
    save(journal);
  }
  const std::optional<std::string> ini = m_files.read(m_ini);
  if (!ini) fail("cannot read " + m_ini);
  const std::string updated = withProfileValue(*ini, "Communication", "NUMERO_VERSION", journal.version);
  // A repeated run finds the value already there and leaves the file untouched.
  if (updated != *ini && !m_files.save(m_ini, updated))
    fail("cannot write NUMERO_VERSION=" + journal.version + " into " + m_ini);
  // Last, so that when the ini cannot be written the journal stays and the next apply or rollback
  // tries again.
  clear();
}

// The source's tree into DIR: one exchange of names, or, where the file system has none, the
// old tree moved aside and the source moved in (a crash between the two leaves DIR absent, which
// the journal's swap step finishes).
void TreeInstall::swapIn(const std::string& source) {
  // A first install: no tree to keep, so one rename does it.
  if (m_files.kind(m_directory) == PathKind::Absent) {
    if (!m_files.rename(source, m_directory)) fail("cannot move " + source + " to " + m_directory);
    return;
  }
  if (m_files.exchange(source, m_directory)) return;
  // Only a file system without the exchange leads to the renames below; another error stops here.
  if (!m_files.unsupported()) fail("cannot exchange " + source + " and " + m_directory);
  if (!m_files.removeTree(m_aside) || !m_files.rename(m_directory, m_aside) || !m_files.rename(source, m_directory))
    fail("cannot swap " + source + " into " + m_directory);
}

const std::string& TreeInstall::sourceOf(Operation operation) const {
  return operation == Operation::Apply ? m_fresh : m_previous;
}

// An empty result covers an absent mark, an unreadable one and one without a version line; callers
// treat the three alike.
std::string TreeInstall::markVersion(const std::string& tree) {
  const std::optional<std::string> mark = m_files.read(tree + "/" + kApplicationMark);
  return mark ? lineValue(*mark, kVersionKey).value_or("") : "";
}

void TreeInstall::writeMark(const std::string& tree, const std::string& version) {
  // kMarkText ends with a line end, so the version starts a line of its own, as lineValue
  // requires.
  if (!m_files.save(tree + "/" + kApplicationMark, kMarkText + std::string(kVersionKey) + version + "\n"))
    fail("cannot write the mark " + tree + "/" + kApplicationMark);
}

std::string TreeInstall::iniVersion() const {
  return getPrivateProfileString("Communication", "NUMERO_VERSION", "", kVersionCapacity, m_ini);
}

void TreeInstall::checkIni() {
  // Tried up front, so that an unreadable ini stops the run before a tree is touched and not in
  // finish, after the swap.
  if (!m_files.read(m_ini)) fail("cannot read the configuration " + m_ini + ", whose NUMERO_VERSION apply writes");
  if (isWithin(m_ini, m_directory))
    throw InstallError("the configuration " + m_ini + " lies inside " + m_directory +
                       ", which the swap replaces: keep Ondravel.ini outside the application's directory (--ini)");
}

void TreeInstall::checkTarget() {
  const PathKind kind = m_files.kind(m_directory);
  // An absent directory is a first install; the parent must exist, as the new tree and the journal
  // are created in it.
  if (kind == PathKind::Absent) {
    if (m_files.kind(m_parent) != PathKind::Directory)
      throw InstallError("the parent directory " + m_parent + " of " + m_directory + " is absent: create it");
    return;
  }
  if (!onParentFileSystem())
    throw InstallError(m_directory + " is on another file system than " + m_parent +
                       ", where the new tree is built beside it, and renames cannot cross file systems: give --to "
                       "the application's directory itself, on its parent's file system (no mount point, no link)");
  if (kind == PathKind::Other)
    throw InstallError(m_directory + " is no directory (a link or a file): give --to the application's directory");
  const bool marked = m_files.read(m_directory + "/" + kApplicationMark).has_value();
  // A directory of unknown files is refused because the swap would move it to m_previous, and the
  // apply after that would delete it. The mark may be empty: only its presence counts here.
  if (!marked && !m_files.isEmptyDirectory(m_directory))
    throw InstallError(m_directory + " is not the application's directory: it holds files and no mark " +
                       kApplicationMark + " (give --to the application's directory, or create that file in it)");
}

bool TreeInstall::onParentFileSystem() {
  const std::optional<uint64_t> own = m_files.fileSystem(m_directory);
  const std::optional<uint64_t> parent = m_files.fileSystem(m_parent);
  // When the directory's own file system is unknown the test passes; when only the parent's is
  // unknown it fails.
  return !own || (parent && *own == *parent);
}

void TreeInstall::checkStaged(const StagedVersion& staged) {
  if (m_files.kind(staged.tree) != PathKind::Directory)
    throw InstallError("the staged tree " + staged.tree + " of " + staged.version +
                       " is no directory: run ondravel update again (CIBLE)");
  // Both directions matter: a staged tree inside the directory would be swapped away with it, and
  // a directory inside the staged tree would put m_fresh there too, so that the copy would run
  // into itself.
  if (isWithin(staged.tree, m_directory) || isWithin(m_directory, staged.tree))
    throw InstallError("the staged tree " + staged.tree + " and " + m_directory +
                       " lie inside one another: give CIBLE a directory of its own, outside the application's");
}

std::optional<StagedRecord> TreeInstall::stagedRecord(const StagedVersion& staged) {
  const std::string path = staged.tree + "/" + kStagedRecord;
  // Without a record the staged tree counts as whole, and build copies it as it is.
  if (m_files.kind(path) == PathKind::Absent) return std::nullopt;
  const std::optional<std::string> text = m_files.read(path);
  std::optional<StagedRecord> record = text ? readStagedRecord(*text) : std::nullopt;
  // A record left from another staging would apply the wrong removals, so its version must be the
  // one being installed.
  if (!record || record->version != staged.version)
    throw InstallError("the record " + path + " is not the staged record of " + staged.version +
                       ": run ondravel update again");
  // Changes are laid over a copy of the installed tree, so there must be one.
  if (!record->whole && m_files.kind(m_directory) != PathKind::Directory)
    throw InstallError("the staged tree of " + staged.version + " holds changes to an installed tree, and " +
                       m_directory + " holds none: install a whole tree first (published without --changed-only)");
  return record;
}

void TreeInstall::build(const StagedVersion& staged, const std::optional<StagedRecord>& record) {
  const bool changes = record && !record->whole;
  // m_fresh must start from nothing, or old files would end up in the new tree; m_aside is cleared
  // for finish, as in rollback.
  bool built = m_files.removeTree(m_fresh) && m_files.removeTree(m_aside);
  // The installed tree is copied, then thinned, then overlaid. The removals come before the
  // overlay so that a path both removed and staged, such as a file that became a directory, ends
  // as the staged one. The chain stops at the first failure, which leaves its error for fail.
  if (changes)
    built = built && m_files.copyTree(m_directory, m_fresh, kApplicationMark) && removeFromFresh(record->removals) &&
            m_files.overlayTree(staged.tree, m_fresh, kTargetMark);
  else
    built = built && m_files.copyTree(staged.tree, m_fresh, kTargetMark);
  // The record tells how to build the tree and is no part of it.
  if (!built || !m_files.removeTree(m_fresh + "/" + kStagedRecord))
    fail("cannot build the new tree " + m_fresh + " from " + staged.tree);
}

bool TreeInstall::removeFromFresh(const std::vector<std::string>& removals) {
  for (const std::string& removal : removals) {
    std::string path = m_fresh;
    const std::vector<std::string> elements = pathElements(removal);
    bool reached = true;
    // For lib/old/a.txt, lib and lib/old must be directories in m_fresh; the last element is
    // removed whatever it is, a directory with its contents. A path that is not reached is skipped
    // and is no failure.
    for (size_t i = 0; i < elements.size() && reached; ++i) {
      path += "/" + elements[i];
      // A level that is no directory (a file, or a link, never followed) holds nothing to remove.
      reached = i + 1 == elements.size() || m_files.kind(path) == PathKind::Directory;
    }
    if (reached && !m_files.removeTree(path)) return false;
  }
  return true;
}

void TreeInstall::checkIndex(const std::optional<IndexAtHand>& index, const std::string& version) {
  if (!index) return;
  const std::optional<std::vector<std::string>> versions = readIndexVersions(index->text);
  if (!versions) throw InstallError("the release index " + index->path + " cannot be read: publish the source again");
  const auto staged = std::find(versions->begin(), versions->end(), version);
  if (staged == versions->end())
    throw InstallError("the staged version " + version + " is not in the release index " + index->path +
                       ": the staged tree is not one the source offers (run ondravel update again)");
  const std::string current = iniVersion();
  const auto installed = std::find(versions->begin(), versions->end(), current);
  // Positions in the index are compared, not version texts. With 1.0, 1.1, 2.0 listed and 2.0
  // installed, staging 1.1 compares position 2 with 1 and is refused. An installed version the
  // index does not list, or an empty one, has no position and passes.
  if (installed != versions->end() && installed >= staged)
    throw InstallError("the staged version " + version + " does not come after NUMERO_VERSION " + current +
                       " in the release index " + index->path + ": run ondravel update again");
}

}  // namespace ondravel::hostkit

#pragma once
// The file-system calls of the apply step (hostkit/TreeInstall.h), behind one interface so that a
// test can stop the step between any two of them, as a crash would. Each call that changes the
// disk is atomic on it (a rename, an exchange, a whole-file save) or, for the tree copy and removal,
// works only below a name that the step removes again when it undoes or finishes its work; each one
// is made durable (the file or the directory synced) before it returns, so that the journal the
// step keeps never runs ahead of the trees. The host kit talks to the system itself here (as its
// lock holder does): it sits below the component's platform layer, and a host links it alone.
#include <cstdint>
#include <optional>
#include <string>

namespace ondravel::hostkit {

enum class PathKind { Absent, Directory, Other };

class InstallFiles {
 public:
  virtual ~InstallFiles() = default;

  // What lies at path, without following a link at its end (a link is Other).
  virtual PathKind kind(const std::string& path) = 0;
  // True for a directory that holds no entry.
  virtual bool isEmptyDirectory(const std::string& path) = 0;
  // The file system (device) of the directory path names, following links; nothing when it
  // cannot be looked at.
  virtual std::optional<uint64_t> fileSystem(const std::string& path) = 0;
  // The whole regular file, never through a link nor waiting on a FIFO; nothing when it cannot be read.
  virtual std::optional<std::string> read(const std::string& path) = 0;
  // Replaces (or creates) the file at path with text: a sibling temporary file, synced, renamed
  // over it, keeping the mode of the file it replaces (0644 for a new one).
  virtual bool save(const std::string& path, const std::string& text) = 0;
  // Copies the tree below from (directories, regular files with their content, mode and modification
  // time, symbolic links as links) into the new directory to, leaving out the entries of from
  // itself named skip; each file synced. False when to exists or anything fails (a partial to stays).
  virtual bool copyTree(const std::string& from, const std::string& to, const std::string& skip) = 0;
  // Copies the tree below from over the existing directory to: each entry of from (but those of
  // from itself named skip) replaces what to holds at its name, whatever its kind, and a directory
  // merges into a directory; each file synced. False when anything fails (to then half-way).
  virtual bool overlayTree(const std::string& from, const std::string& to, const std::string& skip) = 0;
  // Removes path and everything below it; true when nothing is left at path.
  virtual bool removeTree(const std::string& path) = 0;
  // Renames from to to (replacing nothing), then syncs their parent directory.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Exchanges the two names in one step (renameat2 RENAME_EXCHANGE), then syncs their parent;
  // false with unsupported() true when the system or the file system has no such call.
  virtual bool exchange(const std::string& a, const std::string& b) = 0;
  // True when the last exchange failed for want of the call, rather than for the paths.
  virtual bool unsupported() const = 0;
  // The system's text of the last failure.
  virtual std::string lastError() const = 0;
};

// The calls on this machine's file systems.
class SystemInstallFiles : public InstallFiles {
 public:
  PathKind kind(const std::string& path) override;
  bool isEmptyDirectory(const std::string& path) override;
  std::optional<uint64_t> fileSystem(const std::string& path) override;
  std::optional<std::string> read(const std::string& path) override;
  bool save(const std::string& path, const std::string& text) override;
  bool copyTree(const std::string& from, const std::string& to, const std::string& skip) override;
  bool overlayTree(const std::string& from, const std::string& to, const std::string& skip) override;
  bool removeTree(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool exchange(const std::string& a, const std::string& b) override;
  bool unsupported() const override { return m_unsupported; }
  std::string lastError() const override;

 private:
  bool failed();
  int m_error = 0;
  bool m_unsupported = false;
};

}  // namespace ondravel::hostkit

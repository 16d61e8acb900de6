#pragma once
// The serial record of a working directory (EXTRACT): for each application and kind of source, the
// highest index serial it has accepted and the SHA-256 of that index's text, so that an older
// index (a replay, a mirror that fell behind) is refused, and so is another index under the same
// serial. The file kSerialRecord is hidden, so that no clean-up of EXTRACT removes it, and holds:
//   ondravel-serial 1
//   <application> <server|local> <serial> <64 lowercase hexadecimal digits>   (one line each, LF)
//
// A record that cannot be used protects nothing, and refusing every index for it would stop a host
// for good, so it counts as no record: State says which, for a warning in the log, and the next
// accepted index is written whole in its place. That gives up nothing to those who can change the
// working directory, who could as well delete the record; a replayed index is still refused once
// its expiry passes.
//
// load reads and never writes, so that a look at the record (what ondravel info shows) changes
// nothing; record is the one update.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "releaseindex/ReleaseIndex.h"

namespace releaseindex {

// The record's name in the working directory.
inline constexpr const char* kSerialRecord = ".ondravel-serial";

// Each kind of source has its serials: a publication gives a server and a local source the same
// serial with different index texts.
enum class Source { Server, Local };

struct SeenIndex {
  uint64_t serial = 0;
  signature::Sha256Digest digest{};  // of the index's text
};

class SerialStore {
 public:
  enum class State {
    Absent,      // no record yet
    Read,        // the record was read
    Damaged,     // the file is not a record: another first line, a malformed or repeated line, above 64 KiB
    Unreadable,  // the file is there but cannot be read (a directory, a device, a read failure)
  };

  // The record of the working directory, read as a zone's file (a link or a FIFO under its name is
  // a leftover, removed, ZoneFile.h). Never writes a record.
  static SerialStore load(const std::string& workingDirectory);

  State state() const { return m_state; }
  const std::string& path() const { return m_path; }
  // The index last recorded for the application and source; nothing when none is.
  std::optional<SeenIndex> seen(const std::string& application, Source source) const;
  // kIndexRolledBack when the index's serial is below the one recorded, or equal to it with another
  // text; nothing when it may be used (above, the same index, or nothing recorded).
  std::optional<Refusal> check(Source source, const ReleaseIndex& index) const;

  // Records an index that check accepted, for its application and the source, when its serial is
  // above the one recorded: the whole record saved at once (platform::writeFileAtomically), the
  // other lines kept. True when saved, or when there was nothing to save; false with the last error
  // set when the save failed (the store then holds the index all the same, for this run).
  bool record(Source source, const ReleaseIndex& index);

 private:
  using Key = std::pair<std::string, Source>;

  explicit SerialStore(std::string path) : m_path(std::move(path)) {}
  bool parse(const std::string& text);
  std::string text() const;

  std::string m_path;
  State m_state = State::Absent;
  std::map<Key, SeenIndex> m_seen;
};

}  // namespace releaseindex

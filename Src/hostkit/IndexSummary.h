#pragma once
// What a host shows of a release index and of the serial record of a working directory (ondravel
// info), read as the component reads them: the index's lines 1 to 4 and the record's entries. The
// component reads the record through readSerialRecord; it reads the whole index itself, with a
// reason for each refused line and the expiry's date checked, which a look at the header needs not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondravel::hostkit {

// The keywords of an index's lines 1 to 4 ("ondravel-index 1", "application NAME", "serial N",
// "expires YYYY-MM-DDTHH:MM:SSZ"), which no later line may use.
inline constexpr std::array<const char*, 4> kIndexHeaderKeywords = {"ondravel-index", "application", "serial",
                                                                    "expires"};
// The longest index a source may give: a depot of 100 versions of three parts makes one of about
// 64 KiB.
inline constexpr size_t kMaxIndexText = size_t{4} << 20;
inline constexpr const char* kIndexFormatLine = "ondravel-index 1";

struct IndexHeader {
  std::string application;
  uint64_t serial = 0;
  std::string expires;  // as the index gives it
};

// The header of an index's text; nothing when its lines 1 to 4 are not one.
std::optional<IndexHeader> readIndexHeader(const std::string& text);

// One `part LINE SIZE DIGEST` line of a server's index.
struct IndexPart {
  std::string line;  // the file-list line that names the part
  uint64_t size = 0;
};

// The parts the index names for a version, in the order of its file list; empty when the text has
// no header, no such version, or a part line of that version that cannot be read. The digests and
// the rest of the index are the component's to check: a host only shows the sizes.
std::vector<IndexPart> readIndexParts(const std::string& text, const std::string& version);

// The names of an index's `version` lines, in the index's order (oldest first), after a header that
// readIndexHeader reads; nothing when the header is not one or a `version` line has no name.
std::optional<std::vector<std::string>> readIndexVersions(const std::string& text);

inline constexpr const char* kSerialFormatLine = "ondravel-serial 1";

// One line of the serial record: the highest serial the working directory accepted for an
// application from a kind of source ("server" or "local"), and the index's digest, as text.
struct SerialEntry {
  std::string application;
  std::string source;
  uint64_t serial = 0;
  std::string digest;
};

// The entries of a serial record's text ("ondravel-serial 1", then one entry a line, each LF
// ended); nothing when the text is not a record (another first line, a malformed or repeated entry).
std::optional<std::vector<SerialEntry>> readSerialRecord(const std::string& text);

}  // namespace ondravel::hostkit

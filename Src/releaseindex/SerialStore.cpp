/*
 * Keeps the last recorded serial and digest for each pair of application and source, and judges
 * new indexes against them. load fills the map from the file through parse; check only compares;
 * record updates the map, then writes it out whole through text. An index should pass check before
 * it reaches record, which looks at the serial alone and does not compare digests.
 */
#include "releaseindex/SerialStore.h"

#include "base/StdioFile.h"
#include "hostkit/IndexSummary.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/ZoneFile.h"
#include "signature/BoundedText.h"

namespace releaseindex {

namespace {
// About 350 bytes a line: far more applications than one working directory serves.
constexpr size_t kMaxRecord = size_t{64} << 10;

const char* sourceName(Source source) { return source == Source::Server ? "server" : "local"; }
}  // namespace

SerialStore SerialStore::load(const std::string& workingDirectory) {
  SerialStore store(platform::childPath(workingDirectory, kSerialRecord));
  StdioFile file(platform::openZoneStream(store.m_path, platform::ZoneAccess::Read));
  if (!file) {
    // Read straight after the failed open, before another call can replace the error.
    const uint32_t error = platform::getLastError();
    const bool absent = error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
    store.m_state = absent ? State::Absent : State::Unreadable;
    return store;
  }
  std::string text;
  switch (signature::readBoundedStream(file.get(), kMaxRecord, text)) {
    // The stream did open, so Absent here stands for a read error, not for a file that is not
    // there.
    case signature::TextRead::Absent: store.m_state = State::Unreadable; break;
    case signature::TextRead::TooLarge: store.m_state = State::Damaged; break;
    case signature::TextRead::Read: store.m_state = store.parse(text) ? State::Read : State::Damaged; break;
  }
  // parse adds entries as it goes, so a bad digest on a later line would leave the earlier ones
  // behind. Clearing them makes a damaged record count as none.
  if (store.m_state != State::Read) store.m_seen.clear();
  return store;
}

bool SerialStore::parse(const std::string& text) {
  const auto entries = ondravel::hostkit::readSerialRecord(text);
  if (!entries) return false;
  for (const ondravel::hostkit::SerialEntry& entry : *entries) {
    const auto digest = signature::parseDigestText(entry.digest);
    if (!digest) return false;
    const Source source = entry.source == sourceName(Source::Server) ? Source::Server : Source::Local;
    m_seen[Key{entry.application, source}] = SeenIndex{entry.serial, *digest};
  }
  return true;
}

// The map's order makes the text repeatable: by application, and for one application the server
// line before the local one.
std::string SerialStore::text() const {
  std::string text = std::string(ondravel::hostkit::kSerialFormatLine) + "\n";
  for (const auto& [key, seen] : m_seen)
    text += key.first + " " + sourceName(key.second) + " " + std::to_string(seen.serial) + " " +
            signature::digestText(seen.digest) + "\n";
  return text;
}

std::optional<SeenIndex> SerialStore::seen(const std::string& application, Source source) const {
  const auto found = m_seen.find(Key{application, source});
  if (found == m_seen.end()) return std::nullopt;
  return found->second;
}

std::optional<Refusal> SerialStore::check(Source source, const ReleaseIndex& index) const {
  const std::optional<SeenIndex> last = seen(index.application, source);
  // With serial 7 recorded, 8 passes here, 6 is refused below, and 7 passes only with the same
  // digest.
  if (!last || index.serial > last->serial) return std::nullopt;
  const std::string seenText = "la série " + std::to_string(last->serial) + " a déjà été vue";
  if (index.serial < last->serial)
    return Refusal{code::kIndexRolledBack, "index de série " + std::to_string(index.serial) + " : " + seenText};
  if (index.digest != last->digest)
    return Refusal{code::kIndexRolledBack,
                   "index de série " + std::to_string(index.serial) + " autre que celui déjà vu sous cette série"};
  return std::nullopt;
}

bool SerialStore::record(Source source, const ReleaseIndex& index) {
  const std::optional<SeenIndex> last = seen(index.application, source);
  if (last && index.serial <= last->serial) return true;
  // Set before the write because text() builds the file from the map.
  m_seen[Key{index.application, source}] = SeenIndex{index.serial, index.digest};
  if (!platform::writeFileAtomically(m_path, text())) return false;
  m_state = State::Read;
  return true;
}

}  // namespace releaseindex

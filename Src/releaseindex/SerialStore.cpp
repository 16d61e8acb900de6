#include "releaseindex/SerialStore.h"

#include <sstream>
#include <vector>

#include "base/StdioFile.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/ZoneFile.h"
#include "releaseindex/IndexFields.h"
#include "signature/BoundedText.h"

namespace releaseindex {

namespace {
constexpr const char* kFormatLine = "ondravel-serial 1";
// About 350 bytes a line: far more applications than one working directory serves.
constexpr size_t kMaxRecord = size_t{64} << 10;

const char* sourceName(Source source) { return source == Source::Server ? "server" : "local"; }

bool readSource(const std::string& name, Source& source) {
  if (name != sourceName(Source::Server) && name != sourceName(Source::Local)) return false;
  source = name == sourceName(Source::Server) ? Source::Server : Source::Local;
  return true;
}
}  // namespace

SerialStore SerialStore::load(const std::string& workingDirectory) {
  SerialStore store(platform::childPath(workingDirectory, kSerialRecord));
  StdioFile file(platform::openZoneStream(store.m_path, platform::ZoneAccess::Read));
  if (!file) {
    const uint32_t error = platform::getLastError();
    const bool absent = error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
    store.m_state = absent ? State::Absent : State::Unreadable;
    return store;
  }
  std::string text;
  switch (signature::readBoundedStream(file.get(), kMaxRecord, text)) {
    case signature::TextRead::Absent: store.m_state = State::Unreadable; break;
    case signature::TextRead::TooLarge: store.m_state = State::Damaged; break;
    case signature::TextRead::Read: store.m_state = store.parse(text) ? State::Read : State::Damaged; break;
  }
  if (store.m_state != State::Read) store.m_seen.clear();
  return store;
}

bool SerialStore::parse(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFormatLine) return false;
  std::vector<std::string> fields;
  while (std::getline(lines, line)) {
    Key key;
    SeenIndex seen;
    if (!splitFields(line, fields) || fields.size() != 4 || !isApplicationName(fields[0])) return false;
    key.first = fields[0];
    const auto digest = signature::parseDigestText(fields[3]);
    if (!readSource(fields[1], key.second) || !readSerial(fields[2], seen.serial) || !digest) return false;
    seen.digest = *digest;
    if (!m_seen.emplace(key, seen).second) return false;
  }
  return true;
}

std::string SerialStore::text() const {
  std::string text = std::string(kFormatLine) + "\n";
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
  m_seen[Key{index.application, source}] = SeenIndex{index.serial, index.digest};
  if (!platform::writeFileAtomically(m_path, text())) return false;
  m_state = State::Read;
  return true;
}

}  // namespace releaseindex

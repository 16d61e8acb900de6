/*
 * Builds the release index, serial and rollout bucket lines from small files and the ini, without
 * changing any of them. The source decides the first line: a server gives a fixed sentence, a
 * local directory has its index file read and its header parsed. The serial and bucket records
 * come from the EXTRACT directory. A file that is absent or cannot be parsed becomes words in the
 * line rather than an error, so the report is still produced. The ini is looked up by its bare
 * name, so its directory must already be current.
 */
#include "IndexInfo.h"

#include <fmt/core.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "HostConfiguration.h"
#include "hostkit/IndexSummary.h"
#include "hostkit/ProfileReader.h"
#include "hostkit/RolloutBucket.h"
#include "hostkit/SettingsTable.h"

namespace fs = std::filesystem;

namespace {

// No longer index is read by the component, and no longer record is written.
constexpr std::uintmax_t kMaxText = ondravel::hostkit::kMaxIndexText;

// The text of a regular file; nothing when there is none or it cannot be read (a FIFO is not
// opened, so that a look never blocks).
std::optional<std::string> readText(const std::string& path) {
  std::error_code error;
  // The type is tested before anything is opened. A failed file_size returns the largest uintmax_t
  // and sets error, so it is refused as well.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxText || error) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // Inserting a stream buffer that yields no characters sets failbit, so a file that did not open,
  // and also an empty one, gives nothing.
  if (!(text << file.rdbuf())) return std::nullopt;
  return text.str();
}

std::string localIndex(const std::string& path) {
  const std::optional<std::string> text = readText(path);
  if (!text) return fmt::format("none at {} (no index beside the list)", path);
  const auto header = ondravel::hostkit::readIndexHeader(*text);
  if (!header) return fmt::format("{} is not a release index (its lines 1 to 4 cannot be read)", path);
  return fmt::format("serial {}, expires {} (application {}, {})", header->serial, header->expires, header->application,
                     path);
}

// Serials are kept per application and source, so one accepted from the server says nothing about
// the local source. The first entry matching both is reported; no file, an unreadable record and a
// record without such an entry each get their own wording.
std::string seenSerial(const std::string& recordPath, const std::string& application, const std::string& source) {
  const std::optional<std::string> text = readText(recordPath);
  if (!text) return fmt::format("none yet (no record at {})", recordPath);
  const auto entries = ondravel::hostkit::readSerialRecord(*text);
  if (!entries) return fmt::format("none: {} is not a serial record (the next accepted index replaces it)", recordPath);
  for (const ondravel::hostkit::SerialEntry& entry : *entries)
    if (entry.application == application && entry.source == source)
      return fmt::format("{} (application {}, {} source, {})", entry.serial, application, source, recordPath);
  return fmt::format("none yet for application {} from the {} source ({})", application, source, recordPath);
}

// ROLLOUT_BUCKET as the initialisation reads it: out of its bounds, the installation's own.
int32_t pinnedBucket() {
  const auto& row = ondravel::hostkit::numberSetting(ondravel::hostkit::NumberKey::kRolloutBucket);
  // The bare file name resolves against the current directory.
  const int32_t value =
      ondravel::hostkit::getPrivateProfileInt(row.section, row.key, row.defaultValue, HostConfiguration::kIniName);
  return value >= row.minimum && value <= row.maximum ? value : row.defaultValue;
}

std::string rolloutBucket(const std::string& recordPath) {
  // A pinned bucket takes precedence: the record in the working directory is then not even read.
  if (const int32_t pinned = pinnedBucket(); pinned != ondravel::hostkit::kBucketDrawn)
    return fmt::format("{} (pinned by [Communication] ROLLOUT_BUCKET)", pinned);
  const std::optional<std::string> text = readText(recordPath);
  if (!text)
    return fmt::format("none yet (drawn at the first version query with a release index, kept in {})", recordPath);
  const std::optional<uint32_t> bucket = ondravel::hostkit::readBucketRecord(*text);
  if (!bucket) return fmt::format("none: {} is not a bucket record (the next version query draws one)", recordPath);
  // Buckets count from 0, so the highest one shown is one less than their number.
  return fmt::format("{} of 0 to {} ({})", *bucket, ondravel::hostkit::kRolloutBuckets - 1, recordPath);
}

// Shared by the report and by localIndexAtHand, so both look at the same file. For LOCAL_DIR
// "/srv/rel" and LOCAL_FILENAME "list.txt" it is "/srv/rel/list.txt.index".
std::string localIndexPath(const HostConfiguration& configuration, std::string (*absolute)(const std::string&)) {
  return absolute(configuration.value("LOCAL_DIR") + "/" + configuration.value("LOCAL_FILENAME") + ".index");
}

}  // namespace

std::optional<ondravel::hostkit::IndexAtHand> localIndexAtHand(const HostConfiguration& configuration,
                                                               std::string (*absolute)(const std::string&)) {
  // With a server source LOCAL_DIR does not name a directory, so no path may be built from it.
  if (configuration.fromServer()) return std::nullopt;
  const std::string path = localIndexPath(configuration, absolute);
  const std::optional<std::string> text = readText(path);
  if (!text) return std::nullopt;
  return ondravel::hostkit::IndexAtHand{path, *text};
}

std::string releaseIndexLines(const HostConfiguration& configuration, std::string (*absolute)(const std::string&)) {
  const bool server = configuration.fromServer();
  // Only the chosen branch is evaluated, so a server source never touches a local index file.
  const std::string index = server ? "asked of the server (agent IndexVersion) at every version query and download run"
                                   : localIndex(localIndexPath(configuration, absolute));
  const std::string record = absolute(configuration.value("EXTRACT") + "/.ondravel-serial");
  const std::string bucket = absolute(configuration.value("EXTRACT") + "/" + ondravel::hostkit::kBucketRecord);
  // The words "server" and "local" are compared with the source stored in each record entry, so
  // they must match what the record holds exactly.
  return fmt::format("  release index    : {}\n  serial seen      : {}\n  rollout bucket   : {}\n", index,
                     seenSerial(record, configuration.value("NOM_APPLICATION"), server ? "server" : "local"),
                     rolloutBucket(bucket));
}

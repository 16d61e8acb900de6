#include "hostkit/TransferProgress.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "hostkit/IndexFields.h"
#include "hostkit/IndexSummary.h"
#include "hostkit/ProfileReader.h"
#include "hostkit/WorkingZones.h"

namespace fs = std::filesystem;

namespace ondravel::hostkit {

namespace {

// A part's URL and line hold at most 1023 characters; the room of the component's own reading.
constexpr size_t kValueCapacity = 2048;
constexpr size_t kMaxLengthDigits = 18;

std::string stateValue(const std::string& stateFile, const char* key) {
  return getPrivateProfileString(kStateSection, key, "", kValueCapacity, stateFile);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

uint64_t fileSize(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
  return error ? 0 : size;
}

// The index's text; empty when there is none or it is larger than any index.
std::string indexText(const std::string& path) {
  if (path.empty()) return "";
  const uint64_t size = fileSize(path);
  if (size == 0 || size > kMaxIndexText) return "";
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  return (text << file.rdbuf()) ? text.str() : "";
}

// N of a part file's name "interN.tmp", N from 1; 0 for any other name (inter0.tmp is an agent's answer).
uint32_t partNumberOf(const std::string& name) {
  const std::string prefix = kPartFilePrefix, suffix = kPartFileSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      !endsWith(name, suffix))
    return 0;
  uint64_t number = 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return readNumber(digits, 9, number) ? static_cast<uint32_t>(number) : 0;
}

// Without an index, the part in transfer is the one whose file is there: the component removes
// each part's file once it is joined, so the highest number is the latest.
uint32_t partOnDisk(const std::string& directory) {
  uint32_t highest = 0;
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error))
    highest = std::max(highest, partNumberOf(entry->path().filename().string()));
  return highest;
}

// The whole length the state file records for the part of that line; 0 when the record is another
// part's (a record outlives its part until the next answer replaces it) or has none yet.
uint64_t recordedLength(const std::string& stateFile, const std::string& line) {
  const std::string url = stateValue(stateFile, kStatePartUrl);
  if (url.empty() || !(endsWith(url, "/" + line) || url == line)) return 0;
  uint64_t length = 0;
  return readNumber(stateValue(stateFile, kStatePartLength), kMaxLengthDigits, length) ? length : 0;
}

}  // namespace

TransferProgress::TransferProgress(std::string workingDirectory, std::string indexPath)
    : m_workingDirectory(std::move(workingDirectory)), m_indexPath(std::move(indexPath)) {}

TransferReading TransferProgress::look() const {
  const std::string stateFile = (fs::path(m_workingDirectory) / kStateFile).string();
  TransferReading reading;
  const std::string close = stateValue(stateFile, kStateClose);
  const bool arrived = close == kCloseResumeImpossible;
  reading.part = stateValue(stateFile, kStatePartLine);
  reading.version = stateValue(stateFile, kStateVersion);
  if ((close != kCloseResumePossible && !arrived) || reading.part.empty()) return {};
  reading.active = true;

  const std::vector<IndexPart> parts = readIndexParts(indexText(m_indexPath), reading.version);
  const auto inIndex =
      std::find_if(parts.begin(), parts.end(), [&](const IndexPart& part) { return part.line == reading.part; });
  reading.wholeVersion = inIndex != parts.end();
  reading.partNumber =
      reading.wholeVersion ? static_cast<uint32_t>(inIndex - parts.begin()) + 1 : partOnDisk(m_workingDirectory);
  const uint64_t partExpected = reading.wholeVersion ? inIndex->size : recordedLength(stateFile, reading.part);
  const std::string partFile = kPartFilePrefix + std::to_string(reading.partNumber) + kPartFileSuffix;
  // An arrived part may already be joined and its file gone.
  const uint64_t partDone = arrived && partExpected ? partExpected : fileSize(fs::path(m_workingDirectory) / partFile);
  reading.done = partExpected ? std::min(partDone, partExpected) : partDone;
  reading.expected = partExpected;
  if (!reading.wholeVersion) return reading;
  reading.partCount = static_cast<uint32_t>(parts.size());
  for (auto part = parts.begin(); part != parts.end(); ++part) {
    reading.expected += part == inIndex ? 0 : part->size;
    reading.done += part < inIndex ? part->size : 0;
  }
  return reading;
}

void TransferProgress::measure(TransferReading& reading, std::chrono::steady_clock::time_point now) {
  if (!reading.active) {
    m_previous.reset();
    m_rate.reset();
    return;
  }
  Sample sample{now, reading.version, reading.wholeVersion ? "" : reading.part, reading.done};
  const bool same = m_previous && m_previous->version == sample.version && m_previous->part == sample.part &&
                    m_previous->done <= sample.done;
  if (!same) {
    m_previous = std::move(sample);
    m_rate.reset();
  } else if (now - m_previous->time >= kRateInterval) {
    const std::chrono::duration<double> elapsed = now - m_previous->time;
    m_rate = static_cast<double>(sample.done - m_previous->done) / elapsed.count();
    m_previous = std::move(sample);
  }
  reading.rate = m_rate;
  if (m_rate && *m_rate > 0 && reading.expected > 0 && reading.expected >= reading.done)
    reading.secondsLeft = static_cast<double>(reading.expected - reading.done) / *m_rate;
}

TransferReading TransferProgress::read(std::chrono::steady_clock::time_point now) {
  TransferReading reading = look();
  measure(reading, now);
  return reading;
}

}  // namespace ondravel::hostkit

/*
 * Wraps the C++ transfer reader in C functions and a plain structure. A caller opens a handle,
 * polls it as often as it likes and closes it; the handle keeps its reader from one poll to the
 * next. Each reading is converted by transferOf into fixed-size fields, so the caller has nothing
 * in it to free.
 */
#include "hostkit/OndravelProgress.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "hostkit/ProfileReader.h"
#include "hostkit/SettingsTable.h"
#include "hostkit/TransferProgress.h"
#include "hostkit/WorkingZones.h"

static_assert(std::string_view(ONDRAVEL_KEPT_INDEX) == kKeptIndex, "the C header names the kept index as the kit");

// C callers see only an incomplete type, so the handle is made by new here and must be freed by
// closeOndravelProgress.
struct OndravelProgress {
  ondravel::hostkit::TransferProgress reader;
};

namespace {

using ondravel::hostkit::TransferReading;

// The text cut to the room of the buffer, which always ends with a NUL.
template <size_t N>
void copyCut(const std::string& text, char (&buffer)[N]) {
  // One byte is kept for the NUL: a 300-byte version in a 256-byte buffer is cut to 255.
  const size_t length = std::min(text.size(), N - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

OndravelTransfer transferOf(const TransferReading& reading) {
  OndravelTransfer transfer{};
  // An inactive reading returns the zeroed structure, so nothing of it is copied.
  if (!reading.active) return transfer;
  transfer.active = 1;
  transfer.partNumber = reading.partNumber;
  transfer.partCount = reading.partCount;
  transfer.wholeVersion = reading.wholeVersion ? 1 : 0;
  transfer.done = reading.done;
  transfer.expected = reading.expected;
  transfer.hasRate = reading.rate ? 1 : 0;
  // An absent rate becomes 0.0; hasRate tells it from a measured rate of zero.
  transfer.rate = reading.rate.value_or(0.0);
  transfer.hasSecondsLeft = reading.secondsLeft ? 1 : 0;
  transfer.secondsLeft = reading.secondsLeft.value_or(0.0);
  copyCut(reading.version, transfer.version);
  copyCut(reading.part, transfer.part);
  return transfer;
}

}  // namespace

// No exception crosses into a C caller: a failure to allocate or to read is an answer.
extern "C" OndravelProgress* openOndravelProgress(const char* workingDirectory, const char* indexPath) {
  if (!workingDirectory) return nullptr;
  try {
    return new OndravelProgress{ondravel::hostkit::TransferProgress(workingDirectory, indexPath ? indexPath : "")};
  } catch (...) {
    return nullptr;
  }
}

extern "C" int32_t readOndravelProgress(OndravelProgress* progress, OndravelTransfer* transfer) {
  if (!progress || !transfer) return 0;
  try {
    *transfer = transferOf(progress->reader.read(std::chrono::steady_clock::now()));
  } catch (...) {
    *transfer = OndravelTransfer{};
  }
  // After an exception the structure has been zeroed, so this returns 0.
  return transfer->active;
}

extern "C" void closeOndravelProgress(OndravelProgress* progress) { delete progress; }

extern "C" int32_t getOndravelWorkingDirectory(const char* iniPath, char* directory, uint32_t size) {
  // Emptied before the other checks, so that a null iniPath or an exception while reading still
  // leaves a terminated text.
  if (directory && size > 0) directory[0] = '\0';
  if (!iniPath || !directory || size == 0) return 0;
  try {
    const ondravel::hostkit::TextSetting& row = ondravel::hostkit::textSetting(ondravel::hostkit::TextKey::kExtract);
    const std::string value =
        ondravel::hostkit::getPrivateProfileString(row.section, row.key, row.defaultValue, row.capacity, iniPath);
    // size is above 0 here, so size - 1 cannot wrap; with size 8, a 10-byte value gives 7 bytes
    // and the NUL at index 7.
    const size_t length = std::min<size_t>(value.size(), size - 1);
    std::memcpy(directory, value.data(), length);
    directory[length] = '\0';
    return value.empty() ? 0 : 1;
  } catch (...) {
    return 0;
  }
}

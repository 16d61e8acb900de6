#pragma once
// What one unpacking is held to: the settings of the run that the unpackers are made with, so that
// they never reach for the configuration themselves.
#include <cstdint>
#include <string>

#include "archive/UnpackBounds.h"
#include "hostkit/SettingsTable.h"

struct UnpackSettings {
  // [Config] EXTRACT_MODE as the configuration holds it (lower-cased): "zip", "rar", "7z" or
  // "auto"; any other text unpacks nothing.
  std::string mode;
  // [Config] SEVENZIP_LIBRARY; empty for the engine's search (archive/sevenzip/SevenZipEngine.h).
  std::string sevenZipLibrary;
  // [Config] CONSOLE_TRACE: the engine's item trace goes to standard output, else to the log.
  bool consoleTrace = true;
  unpackbounds::Limits limits;
  // [Config] UNPACK_THREADS: the threads of a ZIP unpacking (ZipUnpacker::threadsFor); 0 for
  // the default.
  int64_t unpackThreads = 0;
  // [Test] UNPACK_PAUSE_MS: the pause after each ZIP unpacking, so that a host that polls the
  // progress slowly still sees the unpacking at its end (100); 0 goes straight on.
  uint32_t pauseMs = ondravel::hostkit::numberDefault(ondravel::hostkit::NumberKey::kUnpackPauseMs);
};

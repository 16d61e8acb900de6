#pragma once
// The bytes of a download in progress, as a host sees them from the files the component keeps in
// its working directory (EXTRACT), without a call to the component: the state file says which part
// of which version is in transfer and, once its answer has come, the part's whole length; the part
// file holds the bytes received so far; the release index the component keeps there, while one is
// in use, gives the size of every part of the version, so that the figures cover the version
// rather than its part alone.
// Rate and time left come from successive readings: the reader keeps the previous one.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ondravel::hostkit {

struct TransferReading {
  // A part of a version is in transfer, or has arrived and waits to be joined: the figures below
  // are those of that part (or of its version). False between runs, while a run prepares or
  // unpacks, and after a stop: the rest of the reading is then empty.
  bool active = false;
  std::string version;        // CURRENT_VERSION
  std::string part;           // the part's file-list line (FICHIER_EN_COURS)
  uint32_t partNumber = 0;    // its place in the version's file list, from 1; 0 when unknown
  uint32_t partCount = 0;     // the version's parts, from the index; 0 without one
  bool wholeVersion = false;  // done and expected count every part of the version (the index's sizes)
  uint64_t done = 0;          // bytes received
  uint64_t expected = 0;      // bytes in all; 0 while unknown (no index, and the part's answer not come yet)
  // Bytes per second over at least the last kRateInterval; nothing until two readings that far
  // apart saw the same transfer.
  std::optional<double> rate;
  // (expected - done) / rate, when both are known and the rate is above zero.
  std::optional<double> secondsLeft;
};

class TransferProgress {
 public:
  // The shortest time between the two readings a rate is measured over: polls closer together
  // keep the last rate, so that a host that polls five times a second shows a steady figure.
  static constexpr std::chrono::milliseconds kRateInterval{1000};

  // workingDirectory: the component's EXTRACT. indexPath: a release index whose part lines name
  // the version's parts, normally the one the component keeps there (kKeptIndex of
  // hostkit/WorkingZones.h); empty or unreadable, the figures are those of the part alone.
  explicit TransferProgress(std::string workingDirectory, std::string indexPath = "");

  // One look at the working directory at time now (a steady clock's).
  TransferReading read(std::chrono::steady_clock::time_point now);

 private:
  struct Sample {
    std::chrono::steady_clock::time_point time;
    std::string version, part;  // the part only when the figures are the part's alone
    uint64_t done = 0;
  };
  TransferReading look() const;
  void measure(TransferReading& reading, std::chrono::steady_clock::time_point now);

  std::string m_workingDirectory;
  std::string m_indexPath;
  std::optional<Sample> m_previous;
  std::optional<double> m_rate;
};

}  // namespace ondravel::hostkit

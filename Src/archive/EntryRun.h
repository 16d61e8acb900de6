#pragma once
// The entries of one unpacking shared out to several threads, and their outcomes taken back in
// the archive's order by the thread that reports them. Workers take entries in the archive's
// order, each once the entry it waits for (entryorder::awaitedEntries) is done, and none past an
// entry that failed: what the single-threaded unpacking would never have begun is not begun.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/C_Logger.h"

class EntryRun {
 public:
  struct Outcome {
    bool unpacked = false;
    // What the entry logged, for the reporting thread to log in the archive's order.
    C_Logger::HeldLines lines;
    // The file the entry created where nothing was; empty when it replaced one or made none.
    std::string created;
  };

  explicit EntryRun(std::vector<size_t> awaited);

  // For a worker: the next entry to unpack, once the entry it waits for is done; false when
  // there is none left to begin (all are taken, an earlier one failed, or the run stopped).
  bool take(size_t& index);
  // For a worker: the outcome of an entry it took.
  void finish(size_t index, Outcome outcome);
  // True when an entry before index failed: index's outcome will not count. Cheap enough to ask
  // between two blocks of an entry's data.
  bool failedBefore(size_t index) const { return m_firstFailure.load(std::memory_order_relaxed) < index; }

  // For the reporting thread: waits for the entry's outcome and takes it.
  Outcome await(size_t index);
  // For the reporting thread: no entry is begun any more.
  void stop();
  // Once every worker has ended: the files created by entries after index.
  std::vector<std::string> createdAfter(size_t index) const;

 private:
  bool waitFor(std::unique_lock<std::mutex>& lock, size_t awaited);

  const std::vector<size_t> m_awaited;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Outcome> m_outcomes;
  std::vector<bool> m_done;
  size_t m_next = 0;
  bool m_stopped = false;
  std::atomic<size_t> m_firstFailure;
};

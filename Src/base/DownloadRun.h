#pragma once
// One download run: what the run's own calls share, from the export that starts it to its end.
// The manager holds it and hands it down by reference; nothing of it is parked in the
// configuration. The host's thread writes the stop request and reads the in-transfer flag and the
// positions while the download thread works: those are atomic, relaxed, each a value of its own.
// The resume flag and the predecessor belong to the download thread.
#include <atomic>
#include <cstdint>
#include <string>

namespace ondravel::base {

class DownloadRun {
 public:
  /// A run starts: no resume, no stop request, in transfer. The positions stay as the last run
  /// left them until the driver sets them on the download thread.
  void begin();

  /// Whether the file loop resumes the version at the file the state file records: set by the
  /// driver for a version an interrupted run left, cleared by the file loop at the first file it
  /// fetches. Logged as the configuration's getter of this flag always logged it.
  bool resumes() const;
  void setResume(bool resume) { m_resume = resume; }

  /// The version staged before the one in progress (the host's own for the first): what a
  /// package's trusted comment may name as its predecessor.
  const std::string& predecessor() const { return m_predecessor; }
  void setPredecessor(const std::string& name) { m_predecessor = name; }

  /// The host asks the run to stop; the download thread looks at it between versions, between
  /// parts and during a part's transfer.
  void requestStop() { m_stop.store(1, std::memory_order_relaxed); }
  bool stopRequested() const { return m_stop.load(std::memory_order_relaxed) != 0; }

  /// 1 from the start of a run until its end (a stop included), 0 otherwise.
  int32_t inTransfer() const { return m_inTransfer.load(std::memory_order_relaxed); }
  void setInTransfer(int32_t flag) { m_inTransfer.store(flag, std::memory_order_relaxed); }

  /// Indexes in the version list of the target and of the version in progress (-1 for none).
  int32_t targetIndex() const { return m_targetIndex.load(std::memory_order_relaxed); }
  void setTargetIndex(int32_t index) { m_targetIndex.store(index, std::memory_order_relaxed); }
  int32_t currentIndex() const { return m_currentIndex.load(std::memory_order_relaxed); }
  void setCurrentIndex(int32_t index) { m_currentIndex.store(index, std::memory_order_relaxed); }

 private:
  bool m_resume = false;
  std::string m_predecessor;
  std::atomic<int32_t> m_stop{0};
  std::atomic<int32_t> m_inTransfer{0};
  std::atomic<int32_t> m_targetIndex{0};
  std::atomic<int32_t> m_currentIndex{0};
};

}  // namespace ondravel::base

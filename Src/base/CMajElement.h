#pragma once
// One version offered by the update server.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CMajElement {
 public:
  // The host reads a record's texts into buffers of this size: a description keeps at most
  // kTextCapacity - 1 characters, whatever the server sends.
  static constexpr size_t kTextCapacity = 1024;

  CMajElement() = default;
  virtual ~CMajElement() = default;
  CMajElement(const CMajElement&) = delete;
  CMajElement& operator=(const CMajElement&) = delete;

  // The file name is versionFileName(name) (package names use it).
  void setName(const std::string& name);
  const std::string& getName() const { return m_name; }
  const std::string& getFileName() const { return m_fileName; }
  const std::string& getInfo() const { return m_info; }
  // Appends what still fits in the description; false when part of the text was dropped.
  bool appendInfo(const std::string& text);

  int32_t getKind() const { return m_kind; }
  void setKind(int32_t kind) { m_kind = kind; }
  int32_t getBlocking() const { return m_blocking; }
  void setBlocking(int32_t blocking) { m_blocking = blocking; }
  int32_t getSaved() const { return m_saved.load(std::memory_order_relaxed); }
  void setSaved(int32_t saved) { m_saved.store(saved, std::memory_order_relaxed); }
  // Read by the host's thread through the status export while the download thread writes them.
  int32_t getProgressMax() const { return m_progressMax.load(std::memory_order_relaxed); }
  void setProgressMax(int32_t value) { m_progressMax.store(value, std::memory_order_relaxed); }
  int32_t getProgress() const { return m_progress.load(std::memory_order_relaxed); }
  void setProgress(int32_t value) { m_progress.store(value, std::memory_order_relaxed); }

 private:
  std::string m_name;
  std::string m_fileName;
  std::string m_info;
  int32_t m_kind = 0;
  int32_t m_blocking = 0;
  std::atomic<int32_t> m_saved{0};
  std::atomic<int32_t> m_progressMax{0};
  std::atomic<int32_t> m_progress{0};
};

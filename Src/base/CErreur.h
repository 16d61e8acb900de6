#pragma once
// The process-wide status record: result code of the current export, primary code of the work
// done, secondary code detailing a primary code of -10000 or lower.
#include <atomic>
#include <cstdint>

class CErreur {
 public:
  static CErreur* getInstance();
  static void releaseInstance();

  void setResultCode(int32_t value) { m_resultCode.store(value, std::memory_order_relaxed); }
  int32_t getResultCode() const { return m_resultCode.load(std::memory_order_relaxed); }
  // The secondary code is kept only with a primary code of -10000 or lower, else it becomes 0.
  void setErrorCode(int32_t primary, int32_t secondary);
  // As setErrorCode while the primary code is 1; otherwise the first failure stays.
  void setFirstErrorCode(int32_t primary, int32_t secondary);
  int32_t getPrimaryCode() const { return m_primaryCode.load(std::memory_order_relaxed); }
  int32_t getSecondaryCode() const { return m_secondaryCode.load(std::memory_order_relaxed); }
  // Logs the location (when given) and the three codes at debug level.
  void traceErreur(const char* location) const;

 private:
  CErreur() = default;
  std::atomic<int32_t> m_resultCode{0};
  std::atomic<int32_t> m_primaryCode{0};
  std::atomic<int32_t> m_secondaryCode{0};
  static std::atomic<CErreur*> s_instance;
};

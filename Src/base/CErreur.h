#pragma once
// The process-wide status record: result code of the current export, primary code of the work
// done, secondary code detailing a primary code of -10000 or lower (hostkit/Codes.h names them all).
// It is the component's interface to the host: operations publish their outcome here once, and
// read nothing back to decide what to do.
#include <atomic>
#include <cstdint>

#include "base/Outcome.h"

class CErreur {
 public:
  static CErreur* getInstance();
  static void releaseInstance();

  void setResultCode(int32_t value) { m_resultCode.store(value, std::memory_order_relaxed); }
  int32_t getResultCode() const { return m_resultCode.load(std::memory_order_relaxed); }
  // The secondary code is kept only with a primary code of -10000 or lower, or as the signature
  // code of a failed version (code::keepsDetail); else it becomes 0.
  void setErrorCode(int32_t primary, int32_t secondary);
  // As setErrorCode while the primary code is 1; otherwise the first failure stays.
  void setFirstErrorCode(int32_t primary, int32_t secondary);
  // The outcome of an operation, as setErrorCode.
  void publish(const Outcome& outcome) { setErrorCode(outcome.primary, outcome.secondary); }
  // A failure under the first-error rule of setFirstErrorCode; returns the outcome that stands,
  // an earlier failure of the same unit of work included.
  Outcome publishFirst(const Outcome& failure);
  // The codes as they stand, for the exports, which give them to the host.
  int32_t getPrimaryCode() const { return m_primaryCode.load(std::memory_order_relaxed); }
  int32_t getSecondaryCode() const { return m_secondaryCode.load(std::memory_order_relaxed); }
  // Logs the location (when given) and the three codes at debug level.
  void traceErreur(const char* location) const;

 private:
  CErreur() = default;
  Outcome outcome() const { return Outcome{getPrimaryCode(), getSecondaryCode()}; }
  std::atomic<int32_t> m_resultCode{code::kResultNothingYet};
  std::atomic<int32_t> m_primaryCode{code::kNothingYet};
  std::atomic<int32_t> m_secondaryCode{code::kNoDetail};
  static std::atomic<CErreur*> s_instance;
};

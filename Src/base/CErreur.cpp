/*
 * Keeps the status codes in one process-wide record and traces them. The first-error setters go
 * through setErrorCode, so its rule on secondary codes holds for them too.
 */
#include "base/CErreur.h"

#include <Poco/NumberFormatter.h>

#include <mutex>

#include "base/Log.h"
#include "base/ProcessSingleton.h"

std::atomic<CErreur*> CErreur::s_instance{nullptr};

namespace {
std::mutex g_instanceMutex;
constexpr int kTraceWidth = 6;
}  // namespace

CErreur* CErreur::getInstance() {
  return createOnce(s_instance, g_instanceMutex, [] { return new CErreur(); });
}

void CErreur::releaseInstance() { releaseOnce(s_instance, g_instanceMutex); }

void CErreur::setErrorCode(int32_t primary, int32_t secondary) {
  m_primaryCode.store(primary, std::memory_order_relaxed);
  m_secondaryCode.store(code::keepsDetail(primary, secondary) ? secondary : code::kNoDetail, std::memory_order_relaxed);
}

void CErreur::setFirstErrorCode(int32_t primary, int32_t secondary) {
  // With -10000 published first and -10001 next, the second finds the primary code no longer 1 and
  // is dropped.
  if (getPrimaryCode() == code::kOk) setErrorCode(primary, secondary);
}

Outcome CErreur::publishFirst(const Outcome& failure) {
  setFirstErrorCode(failure.primary, failure.secondary);
  // Reads the record back instead of returning the argument, so the caller sees an earlier failure
  // that kept its place.
  return outcome();
}

void CErreur::traceErreur(const char* location) const {
  static const char* const kOperation = "CErreur::traceErreur";
  if (location) OND_LOG_DEBUG(kOperation, std::string("Emplacement de l'info : ") + location);
  // Zero-padded to six places: 1 is logged as 000001.
  OND_LOG_DEBUG(kOperation, "Code Retour API : " + Poco::NumberFormatter::format0(getResultCode(), kTraceWidth));
  OND_LOG_DEBUG(kOperation, "Code primaire : " + Poco::NumberFormatter::format0(getPrimaryCode(), kTraceWidth));
  OND_LOG_DEBUG(kOperation, "Code secondaire : " + Poco::NumberFormatter::format0(getSecondaryCode(), kTraceWidth));
}

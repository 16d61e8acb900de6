#include "http/RetryPolicy.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "http/HttpText.h"
#include "platform/Socket.h"

namespace ondravel::http {

namespace {

constexpr int32_t kTooManyRequests = 429;
constexpr int32_t kUnavailable = 503;

// The socket errors of a network or a server that may be back in a moment.
const char* transientSocketError(int32_t error) {
  switch (error) {
    case platform::kWsaEconnrefused: return "connexion refusée";
    case platform::kWsaEtimedout: return "délai dépassé ou débit trop faible";
    case platform::kWsaEconnreset: return "connexion réinitialisée";
    case platform::kWsaEconnaborted: return "connexion interrompue";
    case platform::kWsaEnetreset: return "connexion perdue par le réseau";
    case platform::kWsaEhostdown: return "serveur injoignable";
    case platform::kWsaEhostunreach: return "hôte injoignable";
    case platform::kWsaEnetunreach: return "réseau injoignable";
    case platform::kWsaEnetdown: return "réseau hors service";
    case platform::kWsaTryAgain: return "échec temporaire du serveur de noms";
    default: return nullptr;
  }
}

bool transientStatus(int32_t status) {
  switch (status) {
    case 408:
    case kTooManyRequests:
    case 500:
    case 502:
    case kUnavailable:
    case 504: return true;
    default: return false;
  }
}

bool asksToWait(const RetryPolicy::Failure& failure) {
  const Outcome& outcome = failure.outcome;
  return outcome.primary == code::kHttpStatus &&
         (outcome.secondary == kTooManyRequests || outcome.secondary == kUnavailable) && !failure.retryAfter.empty();
}

}  // namespace

RetryPolicy::RetryPolicy(RetrySettings settings) : m_settings(settings), m_jitter(std::random_device{}()) {}

std::string RetryPolicy::transientReason(const Failure& failure) {
  const Outcome& outcome = failure.outcome;
  if (outcome.primary == code::kSocketError) {
    const char* reason = transientSocketError(outcome.secondary);
    return reason ? reason : std::string();
  }
  if (outcome.primary == code::kHttpStatus && transientStatus(outcome.secondary))
    return "statut HTTP " + std::to_string(outcome.secondary);
  // The connection ended before the answer was whole: a server that went away in the middle.
  if (outcome.primary == code::kAnswerIncomplete && !failure.tooLong) return "réponse interrompue";
  return std::string();
}

std::chrono::milliseconds RetryPolicy::backoff(int32_t waits) {
  const auto doubled = static_cast<int64_t>(m_settings.delayMs) << std::min(waits, 20);
  const int64_t delay = std::min<int64_t>(doubled, kMaxDelay.count());
  std::uniform_int_distribution<int64_t> extra(0, delay / 4);
  return std::chrono::milliseconds(std::min<int64_t>(delay + extra(m_jitter), kMaxDelay.count()));
}

bool RetryPolicy::Course::goesOn(Clock::time_point now) const {
  if (m_attempts < m_floor) return true;
  return m_firstFailure && now - *m_firstFailure < std::chrono::seconds(m_policy.m_settings.windowS);
}

RetryPolicy::Decision RetryPolicy::Course::afterFailure(const Failure& failure, Clock::time_point now) {
  ++m_attempts;
  if (!m_firstFailure) m_firstFailure = now;
  Decision decision;
  decision.reason = transientReason(failure);
  if (asksToWait(failure)) {
    const std::optional<int64_t> asked = httptext::retryAfterSeconds(failure.retryAfter, std::time(nullptr));
    if (asked && *asked > static_cast<int64_t>(m_policy.m_settings.retryAfterMaxS)) {
      decision.next = Next::CallLater;
      decision.laterS = *asked;
      return decision;
    }
    if (asked) {
      if (!goesOn(now)) return decision;
      decision.next = Next::Wait;
      decision.delay = std::chrono::seconds(*asked);
      decision.reason += ", Retry-After";
      ++m_waits;
      return decision;
    }
  }
  if (decision.reason.empty()) {
    // A failure that waiting would not mend keeps its attempts, back to back.
    decision.next = m_attempts < m_floor ? Next::Again : Next::GiveUp;
    return decision;
  }
  if (!goesOn(now)) return decision;
  decision.next = Next::Wait;
  decision.delay = m_policy.backoff(m_waits++);
  return decision;
}

}  // namespace ondravel::http

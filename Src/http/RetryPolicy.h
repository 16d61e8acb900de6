#pragma once
// When a failed request is tried again, and after how long. A failure on something transient (a
// connection refused, timed out, reset or cut, a receive time-out or a rate below the floor, a
// status 408, 429, 500, 502, 503 or 504) is tried again after a wait that doubles from
// RETRY_DELAY_MS up to kMaxDelay, with a random jitter; attempts go on while fewer than the
// request's floor were made, or while RETRY_WINDOW_S has not passed since its first failure. A
// 429 or 503 with Retry-After waits what it asks when that is at most RETRY_AFTER_MAX_S; longer,
// and the request fails at once (code::kServerAsksLater). Any other failure (a 404, a refused
// text, a file that cannot be written) is tried again at once, up to the floor. With a delay and a
// window of 0, every request has exactly its floor of attempts, back to back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "base/Outcome.h"

namespace ondravel::http {

struct RetrySettings {
  uint32_t delayMs = 0;           // RETRY_DELAY_MS: the first wait
  uint32_t windowS = 0;           // RETRY_WINDOW_S: how long after its first failure a request goes on
  uint32_t retryAfterMaxS = 300;  // RETRY_AFTER_MAX_S: the longest Retry-After waited for
};

class RetryPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMaxDelay{30000};

  // The jitter's generator is seeded once, here.
  explicit RetryPolicy(RetrySettings settings);

  // What an attempt that failed (not at a stop) ended with.
  struct Failure {
    Outcome outcome;
    bool tooLong = false;      // the entity went beyond its bound: nothing to gain from another try
    std::string retryAfter{};  // the Retry-After field of a 429 or 503, as sent; empty: none
  };
  enum class Next {
    GiveUp,     // the request fails with the attempt's outcome
    Again,      // another attempt, at once
    Wait,       // another attempt after `delay`
    CallLater,  // the server asked for more than RETRY_AFTER_MAX_S: the request fails with laterS
  };
  struct Decision {
    Next next = Next::GiveUp;
    std::chrono::milliseconds delay{0};
    std::string reason;  // why the attempt failed, for the log line of the wait
    int64_t laterS = 0;  // CallLater: the seconds the server asked for
  };

  // The course of one request: its attempts and the time of its first failure.
  class Course {
   public:
    // floor: the attempts the request is given whatever failed.
    Course(RetryPolicy& policy, int32_t floor) : m_policy(policy), m_floor(floor) {}
    // After the attempt that failed (the attempts() made so far, that one included).
    Decision afterFailure(const Failure& failure, Clock::time_point now);
    int32_t attempts() const { return m_attempts; }

   private:
    bool goesOn(Clock::time_point now) const;
    RetryPolicy& m_policy;
    int32_t m_floor;
    int32_t m_attempts = 0;
    int32_t m_waits = 0;
    std::optional<Clock::time_point> m_firstFailure;
  };
  Course course(int32_t floor) { return Course(*this, floor); }

  // Why a failure is worth another try after a wait, in the log's words; empty for one that is not.
  static std::string transientReason(const Failure& failure);
  // The wait after `waits` earlier ones: RETRY_DELAY_MS doubled that many times, with up to a
  // quarter more at random, at most kMaxDelay.
  std::chrono::milliseconds backoff(int32_t waits);

 private:
  RetrySettings m_settings;
  std::mt19937_64 m_jitter;
};

}  // namespace ondravel::http

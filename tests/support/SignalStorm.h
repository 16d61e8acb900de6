#pragma once
// Sends the signal of SignalHandler to one thread every millisecond until stopped, or until it has
// sent the most it may (then exhausted() tells that the storm ran out before the call under test
// ended).
#include <pthread.h>

#include <atomic>
#include <thread>

namespace testsupport {

class SignalStorm {
 public:
  explicit SignalStorm(pthread_t target, int most = 20000);
  ~SignalStorm();
  SignalStorm(const SignalStorm&) = delete;
  SignalStorm& operator=(const SignalStorm&) = delete;
  void stop();
  bool exhausted() const { return m_exhausted.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_exhausted{false};
  std::thread m_thread;
};

}  // namespace testsupport

/*
 * Runs a thread that signals a target thread about every millisecond until stopped or until its
 * limit is reached.
 */
#include "support/SignalStorm.h"

#include <signal.h>

#include <chrono>

#include "support/SignalHandler.h"

namespace testsupport {

// The target has to stay alive until stop() returns, as pthread_kill needs a live thread. The
// default of 20000 signals lasts at least 20 s.
SignalStorm::SignalStorm(pthread_t target, int most)
    : m_thread([this, target, most] {
        for (int sent = 0; !m_stop.load(); ++sent) {
          if (sent == most) {
            m_exhausted = true;
            return;
          }
          pthread_kill(target, SignalHandler::kSignal);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }) {}

SignalStorm::~SignalStorm() { stop(); }

// May be called more than once: after the first join the thread is no longer joinable, so the
// destructor's call does nothing.
void SignalStorm::stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace testsupport

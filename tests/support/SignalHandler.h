#pragma once
// A handler of SIGUSR1 as a host installs one (a Ctrl-C handler, a profiler's): without SA_RESTART,
// so that every blocking call a signal hits returns EINTR. It counts the signals it receives; the
// previous action comes back at the end of its life.
#include <signal.h>

namespace testsupport {

class SignalHandler {
 public:
  static constexpr int kSignal = SIGUSR1;
  // Installs the handler and sets the count to zero.
  SignalHandler();
  ~SignalHandler();
  SignalHandler(const SignalHandler&) = delete;
  SignalHandler& operator=(const SignalHandler&) = delete;
  // The signals received since the handler was installed.
  static int delivered();

 private:
  struct sigaction m_previous {};
};

}  // namespace testsupport

#pragma once
// Ctrl-C (SIGINT) and SIGTERM, noted for the polling loop while the object lives. A second one
// takes the default action (ends the program at once).
#include <signal.h>

class InterruptSignal {
 public:
  InterruptSignal();
  ~InterruptSignal();
  InterruptSignal(const InterruptSignal&) = delete;
  InterruptSignal& operator=(const InterruptSignal&) = delete;

  bool requested() const;

 private:
  struct sigaction m_previousInterrupt {};
  struct sigaction m_previousTerminate {};
};

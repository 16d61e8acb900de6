/*
 * Installs a handler for both signals that only sets a flag, which the caller polls through
 * requested(). The destructor restores the previous handlers.
 */
#include "InterruptSignal.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t g_requested = 0;

extern "C" void noteInterrupt(int) { g_requested = 1; }
}  // namespace

InterruptSignal::InterruptSignal() {
  g_requested = 0;
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  // The first delivery restores the default action, for each of the two signals separately.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, &m_previousInterrupt);
  sigaction(SIGTERM, &action, &m_previousTerminate);
}

InterruptSignal::~InterruptSignal() {
  sigaction(SIGINT, &m_previousInterrupt, nullptr);
  sigaction(SIGTERM, &m_previousTerminate, nullptr);
}

bool InterruptSignal::requested() const { return g_requested != 0; }

/*
 * Installs a counting signal handler for the life of an object, with one count shared by the whole
 * process.
 */
#include "support/SignalHandler.h"

#include <atomic>

namespace testsupport {

namespace {

std::atomic<int> g_delivered{0};
// Runs in signal context, so it does nothing but a lock-free atomic increment.
void countSignal(int) { g_delivered.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

SignalHandler::SignalHandler() {
  // Reset before the handler goes in, so that a signal arriving right after sigaction is not lost
  // from the count.
  g_delivered = 0;
  struct sigaction action {};
  action.sa_handler = countSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(kSignal, &action, &m_previous);
}

SignalHandler::~SignalHandler() { sigaction(kSignal, &m_previous, nullptr); }

int SignalHandler::delivered() { return g_delivered.load(); }

}  // namespace testsupport

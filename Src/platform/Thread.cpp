/*
 * Runs a body on a std::thread and passes its 32-bit result through a State that both sides own.
 * exitThread unwinds by exception up to runToEnd, which turns it into that result; readers test
 * finished before they read exitCode.
 */
#include "platform/Thread.h"

#include <system_error>
#include <utility>

namespace platform {

namespace {

// The body runs, and is destroyed with everything it holds, before the code is known.
uint32_t runToEnd(std::function<uint32_t()> body) {
  try {
    return body();
  } catch (const ThreadExit& exit) {
    return exit.code;
  }
}

}  // namespace

void exitThread(uint32_t code) { throw ThreadExit{code}; }

void rethrowThreadExit() {
  try {
    // Needs an exception in flight: a bare throw outside a handler ends in std::terminate.
    throw;
  } catch (const ThreadExit&) {
    throw;
  } catch (...) {
  }
}

std::unique_ptr<Thread> Thread::create(std::function<uint32_t()> body) {
  if (!body) return nullptr;
  std::unique_ptr<Thread> thread(new Thread());
  thread->m_state = std::make_shared<State>();
  try {
    thread->m_thread = std::thread([state = thread->m_state, body = std::move(body)]() mutable {
      const uint32_t code = runToEnd(std::move(body));
      state->exitCode = code;
      state->finished.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return thread;
}

Thread::~Thread() {
  // The thread may destroy its own Thread object, and cannot join itself; once detached, it still
  // writes to the State its lambda co-owns.
  if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
    return;
  }
  join();
}

void Thread::join() {
  // Concurrent callers wait here for the single join.
  std::call_once(m_joined, [this] {
    if (m_thread.joinable()) m_thread.join();
  });
}

uint32_t Thread::exitCode() {
  if (!m_state->finished.load(std::memory_order_acquire)) return kStillActive;
  join();
  return m_state->exitCode;
}

bool Thread::wait() {
  if (m_thread.get_id() == std::this_thread::get_id()) return false;
  join();
  return true;
}

}  // namespace platform

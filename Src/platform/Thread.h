#pragma once
// Threads with 32-bit exit codes, in the manner the component relies on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

constexpr uint32_t kStillActive = 259;

// Thrown by exitThread; deliberately not a std::exception. Every catch (...) on the way must
// rethrow it (see rethrowThreadExit).
struct ThreadExit {
  uint32_t code;
};

// Ends the calling thread with the code, running every destructor on its stack. Only for a thread
// started by Thread::create.
[[noreturn]] void exitThread(uint32_t code);

// For a catch (...) handler: rethrows the exception being handled when it is a ThreadExit, and
// returns otherwise.
void rethrowThreadExit();

class Thread {
 public:
  // Starts the function at once; null when there is no function or the thread cannot be created.
  static std::unique_ptr<Thread> create(std::function<uint32_t()> body);
  ~Thread();  // joins a thread that still runs
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // kStillActive while the thread runs. The code becomes visible only after the body and every
  // destructor on its stack have finished; the first look that sees it joins the thread.
  uint32_t exitCode();
  // Waits without limit; true once the thread has ended, false when called on the thread itself.
  bool wait();

 private:
  Thread() = default;
  void join();
  struct State {
    std::atomic<bool> finished{false};
    uint32_t exitCode = kStillActive;  // written before finished is released
  };
  std::shared_ptr<State> m_state;
  std::thread m_thread;
  std::once_flag m_joined;
};

}  // namespace platform

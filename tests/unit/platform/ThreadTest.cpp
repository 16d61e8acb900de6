/*
 * Checks how a thread's exit code travels from its body to the host: as a return value, through
 * exitThread from a nested call, and past catch-all handlers. The bodies capture the test's locals
 * by reference and mostly wait at a gate, so the host can look at the running state before it lets
 * them end. Polls and gates give up after 30 seconds, so a thread that never ends fails an
 * expectation in the poll.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/Thread.h"

namespace {

using platform::Thread;

// Bounded poll of the exit code: the first look that sees the end joins the thread.
uint32_t awaitExitCode(Thread& thread) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  uint32_t code = thread.exitCode();
  while (code == platform::kStillActive && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    code = thread.exitCode();
  }
  // After a timeout this is still kStillActive, which the caller's comparison then reports.
  return code;
}

struct Gate {
  std::atomic<bool> open{false};
  void await() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!open.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
};

// Writes into the host's memory when destroyed: the host must see it as soon as it sees the code.
struct Resource {
  std::string* record;
  ~Resource() { *record = "released"; }
};

[[noreturn]] void endFromDeepInside(std::string* record, uint32_t code) {
  Resource resource{record};
  platform::exitThread(code);
}

TEST(ThreadTest, StillActiveWhileRunningThenTheBodysCode) {
  // Declared before the thread and so destroyed after it: the handle's destructor waits for a body
  // that may still use the gate.
  Gate gate;
  auto thread = Thread::create([&gate] {
    gate.await();
    return 5u;
  });
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->exitCode(), platform::kStillActive);
  gate.open = true;
  EXPECT_EQ(awaitExitCode(*thread), 5u);
  EXPECT_EQ(thread->exitCode(), 5u);
}

TEST(ThreadTest, ExitThreadEndsWithItsCodeAfterTheDestructorsRan) {
  Gate gate;
  std::string record = "held";
  // A plain bool is enough, because the host reads it only after the look that joined the thread.
  bool bodyGoesOn = false;
  auto thread = Thread::create([&] {
    gate.await();
    endFromDeepInside(&record, 1);
    bodyGoesOn = true;
    return 0u;
  });
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->exitCode(), platform::kStillActive);
  gate.open = true;
  ASSERT_EQ(awaitExitCode(*thread), 1u);
  EXPECT_EQ(record, "released");
  EXPECT_FALSE(bodyGoesOn);
}

TEST(ThreadTest, ThreadExitPassesThroughCatchAllHandlersThatRethrowIt) {
  bool otherHandled = false;
  auto thread = Thread::create([&] {
    try {
      throw std::runtime_error("ordinary");
    } catch (...) {
      // Returns for an ordinary exception, so the next line runs; for the exit thrown by
      // exitThread(7) it throws again, and 200 is not returned.
      platform::rethrowThreadExit();
      otherHandled = true;
    }
    try {
      platform::exitThread(7);
    } catch (const std::exception&) {
      return 100u;  // never: ThreadExit is no std::exception
    } catch (...) {
      platform::rethrowThreadExit();
      return 200u;
    }
  });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->wait());
  EXPECT_EQ(thread->exitCode(), 7u);
  EXPECT_TRUE(otherHandled);
}

TEST(ThreadTest, WaitReturnsOnceTheThreadHasEnded) {
  std::atomic<int> steps{0};
  auto thread = Thread::create([&steps] {
    steps = 1;
    return 0u;
  });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->wait());
  EXPECT_EQ(steps.load(), 1);
  EXPECT_EQ(thread->exitCode(), 0u);
  // A second wait on a thread already joined must succeed too.
  EXPECT_TRUE(thread->wait());
}

TEST(ThreadTest, DestroyingTheHandleWaitsForTheThread) {
  std::atomic<bool> finished{false};
  Gate gate;
  {
    auto thread = Thread::create([&] {
      gate.await();
      finished = true;
      return 0u;
    });
    ASSERT_TRUE(thread);
    gate.open = true;
  }
  EXPECT_TRUE(finished.load());
}

TEST(ThreadTest, NoFunctionNoThread) { EXPECT_EQ(Thread::create(nullptr), nullptr); }

}  // namespace

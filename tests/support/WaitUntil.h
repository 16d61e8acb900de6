#pragma once
// A bounded wait for a state that the component or a test server reaches and keeps.
#include <chrono>
#include <thread>

namespace testsupport {

// Waits, bounded, until the condition holds; whether it did. For a state that lasts once reached
// (a stall the test server holds, bytes the component keeps in a file, the signal of a held
// host), never for a passing one.
template <typename Condition>
bool waitUntil(Condition holds, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testsupport

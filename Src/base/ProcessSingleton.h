#pragma once
// The process-wide objects are created on first use and destroyed by releaseInstance; the test for
// an existing instance is safe against a creation running on another thread.
#include <atomic>
#include <mutex>

template <typename T, typename Make>
T* createOnce(std::atomic<T*>& slot, std::mutex& mutex, Make make) {
  T* instance = slot.load(std::memory_order_acquire);
  if (instance) return instance;
  std::lock_guard<std::mutex> lock(mutex);
  instance = slot.load(std::memory_order_relaxed);
  if (!instance) {
    instance = make();
    slot.store(instance, std::memory_order_release);
  }
  return instance;
}

template <typename T>
void releaseOnce(std::atomic<T*>& slot, std::mutex& mutex) {
  std::lock_guard<std::mutex> lock(mutex);
  delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

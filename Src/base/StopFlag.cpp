/*
 * Holds one process-wide atomic number; relaxed access orders no other memory around it.
 */
#include "base/StopFlag.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_stopFlag{0};
}

void setStopFlag(int32_t value) { g_stopFlag.store(value, std::memory_order_relaxed); }
int32_t getStopFlag() { return g_stopFlag.load(std::memory_order_relaxed); }

/*
 * Gives up the processor, for a time or just by yielding.
 */
#pragma once
#include <cstdint>

namespace platform {

void sleepMs(uint32_t milliseconds);
void yieldProcessor();

}  // namespace platform

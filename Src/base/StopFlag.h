#pragma once
// The process-wide stop flag: set by the host, polled by the download thread.
#include <cstdint>

void setStopFlag(int32_t value);
int32_t getStopFlag();

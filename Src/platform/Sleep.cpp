#include "platform/Sleep.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

namespace platform {

void sleepMs(uint32_t milliseconds) {
  // As on Windows, a sleep of 0 gives the rest of the time slice away.
  if (milliseconds == 0) {
    yieldProcessor();
    return;
  }
  struct timespec remaining;
  remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
  remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void yieldProcessor() { ::sched_yield(); }

}  // namespace platform

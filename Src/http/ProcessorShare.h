#pragma once
// The processor given away while an entity streams in, as the receive loops always have, though
// once per kBytesPerYield bytes received rather than after every receive: with a small receive
// buffer (3000 bytes by default) a part of 64 MiB would yield over 20,000 times, and on a busy
// machine each yield may give the rest of a time slice away. A receive buffer of kBytesPerYield
// or more still yields after every receive.
#include <cstddef>

#include "platform/Sleep.h"

class ProcessorShare {
 public:
  static constexpr size_t kBytesPerYield = size_t{64} * 1024;
  using Yield = void (*)();

  // The yield is the processor's; a test counts its calls instead.
  explicit ProcessorShare(Yield yield = &platform::yieldProcessor) : m_yield(yield) {}

  // After a receive of count bytes: yields once kBytesPerYield bytes have come since the last yield.
  void afterReceive(size_t count);

 private:
  Yield m_yield;
  size_t m_sinceYield = 0;
};

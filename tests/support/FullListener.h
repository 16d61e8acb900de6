#pragma once
// A loopback listener whose accept queue is full: it holds one connection that it never accepts,
// so the kernel drops every later SYN and a connect to it stays pending (the SYN sent again after
// about one, three, seven seconds...) until acceptOne makes room. Nothing leaves the machine.
#include <cstdint>

#include "platform/Socket.h"

namespace testsupport {

class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  uint16_t port() const { return m_port; }
  // Takes the waiting connection out of the queue, making room for the next one.
  void acceptOne();

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
  platform::Socket m_queued = platform::Socket::openTcp();
};

}  // namespace testsupport

#pragma once
// A loopback listener whose accept queue is full: it holds one connection that it never accepts,
// so the kernel drops every later SYN and a connect to it stays pending (the SYN sent again after
// about one, three, seven seconds...) until acceptOne makes room. Nothing leaves the machine.
#include <cstdint>

#include "platform/Socket.h"
#include "support/Loopback.h"

namespace testsupport {

class FullListener {
 public:
  FullListener();
  uint16_t port() const { return m_listener.port; }
  // Takes the waiting connection out of the queue, making room for the next one.
  void acceptOne();

 private:
  // Backlog 0: the queue holds the one connection of m_queued.
  LoopbackListener m_listener = listenOnLoopback(0);
  platform::Socket m_queued = platform::Socket::openTcp();
};

}  // namespace testsupport

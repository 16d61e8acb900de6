#include "support/FullListener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

FullListener::FullListener() {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Backlog 0: the queue holds the one connection below.
  EXPECT_EQ(::listen(m_fd, 0), 0);
  EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  m_port = ntohs(address.sin_port);
  EXPECT_TRUE(m_queued.connect(htonl(INADDR_LOOPBACK), m_port));
}

FullListener::~FullListener() { ::close(m_fd); }

void FullListener::acceptOne() {
  const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client >= 0) ::close(client);
}

}  // namespace testsupport

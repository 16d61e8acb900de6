#include "support/FullListener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace testsupport {

FullListener::FullListener() { EXPECT_TRUE(m_queued.connect(htonl(INADDR_LOOPBACK), port())); }

void FullListener::acceptOne() { acceptConnection(m_listener.socket); }

}  // namespace testsupport

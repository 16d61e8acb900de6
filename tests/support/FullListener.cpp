/*
 * Fills the accept queue with a connection made in the constructor; acceptOne drops the descriptor
 * it accepts, which closes that connection.
 */
#include "support/FullListener.h"

#include <gtest/gtest.h>

namespace testsupport {

FullListener::FullListener() { EXPECT_TRUE(m_queued.connect(loopbackIp(), port())); }

void FullListener::acceptOne() { acceptConnection(m_listener.socket); }

}  // namespace testsupport

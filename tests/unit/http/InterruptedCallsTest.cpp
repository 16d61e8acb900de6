// Signals delivered to the download thread while it talks to the server (a host's Ctrl-C handler,
// SIGCHLD, a profiler's SIGPROF) fail no request. The handler is installed without SA_RESTART, so
// every blocking call that a signal hits returns EINTR; the platform's own tests show each call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HttpFixture.h"
#include "support/FaultServer.h"
#include "support/SignalHandler.h"
#include "support/SignalStorm.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::SignalHandler;
using testsupport::SignalStorm;

class InterruptedCalls : public HttpFixture {
 protected:
  SignalHandler handler;
};

// The whole request on a thread of its own, as the download thread makes it, the signals aimed
// at that thread while the server answers in slow pieces.
TEST_F(InterruptedCalls, ASlowAnswerArrivesWholeThroughASignalStorm) {
  const std::string entity(20000, 'e');
  FaultServer server;
  server.setScript(FaultScript::pieces(FaultScript::httpAnswer("200 OK", entity), {5, 40, 3000, 12000}, 150ms));
  config->setTORecv(5000);
  config->setTORecvDef(5000);
  std::atomic<bool> finished{false};
  int32_t result = -1;
  std::thread download([&] {
    result = downloadOnce("http://" + server.address() + "/slow", destination());
    finished = true;
  });
  {
    // The thread's id stays valid until it is joined: the storm ends before that.
    SignalStorm storm(download.native_handle());
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!finished && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  }
  download.join();
  EXPECT_EQ(result, 1);
  EXPECT_STATUS(code::kOk, code::kNoDetail);
  EXPECT_EQ(testsupport::readFile(destination()), entity);
  EXPECT_GT(SignalHandler::delivered(), 0);
}

}  // namespace

#pragma once
// What every transport test starts from: a fresh configuration whose reachability host is a
// closed loopback port, short receive time-outs, no waits between attempts, the status record at (1, 0), the log
// captured and a resolver that answers from a table (127.0.0.1 has the name "localhost"), so that no lookup leaves the
// machine. A test sets the configuration, then makes the client of its requests from it, as the manager makes the
// client of a run.
#include <gtest/gtest.h>

#include <string>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "hostkit/Codes.h"
#include "http/CHttp.h"
#include "http/HttpSettings.h"
#include "support/FakeResolver.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

class HttpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    config = CInterConfiguration::getInstance();
    config->setPingHost(testsupport::loopbackAddress(testsupport::closedLoopbackPort()));
    // Long enough for a real server (nginx, tinyproxy) to answer on a machine whose cores are all
    // busy; the tests of the time-outs set their own.
    config->setTORecv(10000);
    config->setTORecvDef(10000);
    // Every request has its three attempts back to back, unless a test asks for waits.
    config->setRetryDelayMs(0);
    config->setRetryWindowS(0);
    config->setHttpBufferSize(CInterConfiguration::kDefaultHttpBufferSize);
    config->setExtract(dir.path().c_str());
    erreur->setErrorCode(code::kOk, code::kNoDetail);
  }
  void TearDown() override { CInterConfiguration::releaseInstance(); }

  int32_t primary() const { return erreur->getPrimaryCode(); }
  int32_t secondary() const { return erreur->getSecondaryCode(); }
  std::string destination() const { return dir.sub("answer.bin"); }

  // A client with the configuration's settings as they are now.
  CHttp client() const { return CHttp(ondravel::http::HttpSettings::of(*config)); }
  // One attempt of a GET of url into path (an attempt that is the last, with the long receive
  // time-out), through a client made now: 1 when the answer was received in full.
  int32_t downloadOnce(const std::string& url, const std::string& path,
                       int64_t maxEntity = AnswerFile::kUnbounded) const {
    return client().downloadData({url, {}}, {path, maxEntity}, 1).received ? 1 : 0;
  }

  testsupport::LogCapture log;
  testsupport::FakeResolver resolver;
  testsupport::TempDir dir;
  CErreur* erreur = CErreur::getInstance();
  CInterConfiguration* config = nullptr;
};

#define EXPECT_STATUS(p, s)      \
  do {                           \
    EXPECT_EQ(primary(), (p));   \
    EXPECT_EQ(secondary(), (s)); \
  } while (0)

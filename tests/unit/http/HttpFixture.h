#pragma once
// What every transport test starts from: a fresh configuration whose reachability host is a
// closed loopback port, short receive time-outs, the status record at (1, 0), the log captured
// and a resolver that answers from a table (127.0.0.1 has the name "localhost"), so that no
// lookup leaves the machine.
#include <gtest/gtest.h>

#include <string>

#include "base/CErreur.h"
#include "config/CInterConfiguration.h"
#include "hostkit/Codes.h"
#include "http/CHttp.h"
#include "support/FakeResolver.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

class HttpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    config = CInterConfiguration::getInstance();
    config->setPingHost(testsupport::loopbackAddress(testsupport::closedLoopbackPort()));
    config->setTORecv(2000);
    config->setTORecvDef(2000);
    config->setHttpBufferSize(CInterConfiguration::kDefaultHttpBufferSize);
    config->setExtract(dir.path().c_str());
    erreur->setErrorCode(code::kOk, code::kNoDetail);
  }
  void TearDown() override { CInterConfiguration::releaseInstance(); }

  int32_t primary() const { return erreur->getPrimaryCode(); }
  int32_t secondary() const { return erreur->getSecondaryCode(); }
  std::string destination() const { return dir.sub("answer.bin"); }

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

#include "base/CErreur.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

struct ErrorCase {
  int32_t primary, secondary, expectedSecondary;
};

class CErreurCodes : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CErreurCodes, KeepsTheSecondaryCodeOnlyForDetailedPrimaryCodes) {
  CErreur* erreur = CErreur::getInstance();
  erreur->setErrorCode(GetParam().primary, GetParam().secondary);
  EXPECT_EQ(erreur->getPrimaryCode(), GetParam().primary);
  EXPECT_EQ(erreur->getSecondaryCode(), GetParam().expectedSecondary);
}

INSTANTIATE_TEST_SUITE_P(Table, CErreurCodes,
                         ::testing::Values(ErrorCase{-10000, 7, 7}, ErrorCase{-9999, 7, 0},
                                           ErrorCase{-10002, 10061, 10061}, ErrorCase{1, 5, 0},
                                           ErrorCase{-10001, 404, 404}));

TEST(CErreur, FirstErrorCodeKeepsTheFirstFailure) {
  CErreur* erreur = CErreur::getInstance();
  erreur->setErrorCode(code::kSocketError, 10060);
  erreur->setFirstErrorCode(code::kTargetNotListed, code::kNoDetail);
  EXPECT_EQ(erreur->getPrimaryCode(), code::kSocketError);
  EXPECT_EQ(erreur->getSecondaryCode(), 10060);
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  erreur->setFirstErrorCode(code::kTargetNotListed, code::kNoDetail);
  EXPECT_EQ(erreur->getPrimaryCode(), code::kTargetNotListed);
  EXPECT_EQ(erreur->getSecondaryCode(), 0);
}

TEST(CErreur, TraceWritesZeroPaddedCodesAndTheLocationWhenGiven) {
  testsupport::LogCapture capture;
  CErreur* erreur = CErreur::getInstance();
  erreur->setResultCode(code::kResultBusy);
  erreur->setErrorCode(code::kOk, code::kNoDetail);
  erreur->traceErreur(nullptr);
  ASSERT_EQ(capture.lines().size(), 3u);
  EXPECT_EQ(capture.lines()[0].message, "[CErreur::traceErreur]: Code Retour API : -01005");
  EXPECT_EQ(capture.lines()[1].message, "[CErreur::traceErreur]: Code primaire : 000001");
  EXPECT_EQ(capture.lines()[2].message, "[CErreur::traceErreur]: Code secondaire : 000000");
  capture.clear();
  erreur->setErrorCode(code::kSocketError, 10061);
  erreur->traceErreur("getResultOndravel");
  ASSERT_EQ(capture.lines().size(), 4u);
  EXPECT_EQ(capture.lines()[0].message, "[CErreur::traceErreur]: Emplacement de l'info : getResultOndravel");
  EXPECT_EQ(capture.lines()[2].message, "[CErreur::traceErreur]: Code primaire : -10002");
  EXPECT_EQ(capture.lines()[3].message, "[CErreur::traceErreur]: Code secondaire : 010061");
  EXPECT_EQ(capture.lines()[0].level, "DEBUG");
}

}  // namespace

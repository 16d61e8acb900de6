/*
 * Checks how the shared CErreur object stores a primary and a secondary error code and how it
 * writes them to the log. The object is a singleton whose codes survive from one test to the next,
 * so the tests set the codes they rely on before reading or tracing them. A later call can replace
 * the stored pair unconditionally with setErrorCode, or only while no failure is recorded with
 * setFirstErrorCode.
 */
#include "base/CErreur.h"

#include <gtest/gtest.h>

#include "platform/Socket.h"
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

// The first two rows mark the limit: -10000 keeps its detail, while -9999 has it replaced by 0.
// The success code drops its detail too.
INSTANTIATE_TEST_SUITE_P(
    Table, CErreurCodes,
    ::testing::Values(ErrorCase{.primary = -10000, .secondary = 7, .expectedSecondary = 7},
                      ErrorCase{.primary = -9999, .secondary = 7, .expectedSecondary = 0},
                      ErrorCase{.primary = code::kSocketError,
                                .secondary = platform::kWsaEconnrefused,
                                .expectedSecondary = platform::kWsaEconnrefused},
                      ErrorCase{.primary = code::kOk, .secondary = 5, .expectedSecondary = 0},
                      ErrorCase{.primary = code::kHttpStatus, .secondary = 404, .expectedSecondary = 404}));

TEST(CErreur, FirstErrorCodeKeepsTheFirstFailure) {
  CErreur* erreur = CErreur::getInstance();
  erreur->setErrorCode(code::kSocketError, 10060);
  // A failure is already stored, so this call must leave both codes untouched.
  erreur->setFirstErrorCode(code::kTargetNotListed, code::kNoDetail);
  EXPECT_EQ(erreur->getPrimaryCode(), code::kSocketError);
  EXPECT_EQ(erreur->getSecondaryCode(), 10060);
  // Going back to kOk reopens the slot, and the next setFirstErrorCode is stored.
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
  // Without a location there are three lines; with one, a line is put in front and the indexes
  // below shift by one.
  ASSERT_EQ(capture.lines().size(), 3u);
  // The codes are padded to six characters with the sign included, so -1005 is written as -01005
  // and 10061 as 010061.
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

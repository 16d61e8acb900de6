#pragma once
// The server certificates a TLS client must refuse, each with the verification result it gives
// (the secondary code the transport reports): one table for the channel's tests and the
// transport's.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "hostkit/Codes.h"
#include "support/TestCertificates.h"

namespace testsupport {

struct CertificateFault {
  enum class Trust { kTestCa, kOtherCa, kSystemStore };

  const char* what;
  ServerCertificateKind kind;
  const char* host;  // the name or address verified (a name resolves to 127.0.0.1)
  Trust trust;
  int32_t verifyResult;

  // The CA file of that trust ("" for the system's store).
  std::string caFile(const TestCertificates& certificates) const {
    return trust == Trust::kTestCa ? certificates.caFile() : trust == Trust::kOtherCa ? certificates.otherCaFile() : "";
  }
};

inline const CertificateFault kCertificateFaults[] = {
    {"expired", ServerCertificateKind::kExpired, "127.0.0.1", CertificateFault::Trust::kTestCa,
     code::kCertificateExpired},
    {"selfSigned", ServerCertificateKind::kSelfSigned, "127.0.0.1", CertificateFault::Trust::kTestCa,
     code::kCertificateSelfSigned},
    {"untrustedRootInChain", ServerCertificateKind::kValidWithChain, "127.0.0.1", CertificateFault::Trust::kSystemStore,
     code::kUntrustedRootInChain},
    {"systemStoreWithoutCaFile", ServerCertificateKind::kValid, "127.0.0.1", CertificateFault::Trust::kSystemStore,
     code::kIssuerNotTrusted},
    {"caFileOfAnotherCa", ServerCertificateKind::kValid, "127.0.0.1", CertificateFault::Trust::kOtherCa,
     code::kIssuerNotTrusted},
    {"otherName", ServerCertificateKind::kOtherName, TestCertificates::kServerName, CertificateFault::Trust::kTestCa,
     code::kHostNameMismatch},
    {"nameNotInCertificate", ServerCertificateKind::kValid, "other.test", CertificateFault::Trust::kTestCa,
     code::kHostNameMismatch},
    {"addressNotInCertificate", ServerCertificateKind::kOtherName, "127.0.0.1", CertificateFault::Trust::kTestCa,
     code::kAddressMismatch},
};

// A row in test output: its name, not its bytes.
inline void PrintTo(const CertificateFault& fault, std::ostream* out) { *out << fault.what; }

// The test's name of a row of the table.
inline std::string certificateFaultName(const ::testing::TestParamInfo<CertificateFault>& info) {
  return info.param.what;
}

}  // namespace testsupport

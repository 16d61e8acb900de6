#pragma once
// Certificates for TLS tests, made by the real `openssl` command in a temporary directory: a test
// CA, an unrelated second CA, and server certificates (EC P-256) with the faults a client must
// refuse. Nothing here is trusted by the system's store.
#include <string>

#include "support/TempDir.h"

namespace testsupport {

enum class ServerCertificateKind {
  kValid,           // IP:127.0.0.1, IP:::1 and DNS:ondravel.test, by the test CA, valid now
  kValidWithChain,  // the same, the file holding the test CA after it (the chain a server sends)
  kExpired,         // as kValid, but valid only during a day of 2020
  kOtherName,       // DNS:other.test only, by the test CA
  kSelfSigned,      // IP:127.0.0.1, signed by its own key
};

struct ServerCertificate {
  std::string certificateFile;  // PEM, the leaf first
  std::string keyFile;          // PEM, unencrypted
};

class TestCertificates {
 public:
  static constexpr const char* kProgram = "/usr/bin/openssl";
  // The name in kValid's certificate besides 127.0.0.1 and ::1.
  static constexpr const char* kServerName = "ondravel.test";
  static bool available();

  // Makes every certificate; throws (with openssl's output) when a command fails.
  TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The test CA's certificate (PEM): the CA file that makes the valid certificates trusted.
  std::string caFile() const { return m_dir.sub("ca.pem"); }
  // Another CA's certificate, which signed nothing here.
  std::string otherCaFile() const { return m_dir.sub("otherca.pem"); }
  ServerCertificate server(ServerCertificateKind kind) const;

 private:
  void runOpenssl(const std::string& arguments) const;
  void makeAuthority(const std::string& name, const std::string& commonName) const;
  void signLeaf(const std::string& name, const std::string& subjectAltName, const std::string& validity) const;

  TempDir m_dir;
};

}  // namespace testsupport

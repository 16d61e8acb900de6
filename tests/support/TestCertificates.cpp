/*
 * Makes the certificates for https tests by running the openssl program in a temporary directory.
 * The constructor creates two authorities, then the files that "openssl ca" keeps its state in,
 * then the leaf certificates, which need both. server() afterwards only maps a kind to the file
 * names written there.
 */
#include "support/TestCertificates.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// -nodes leaves the keys without a passphrase, so neither openssl nor a server loading them asks
// for one.
constexpr const char* kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";

// The smallest configuration of `openssl ca`: any subject, the extensions of -extfile only.
constexpr const char* kAuthorityConfiguration =
    "[ca]\ndefault_ca = test\n"
    "[test]\ndir = .\ndatabase = index.txt\nnew_certs_dir = issued\nserial = serial\n"
    "certificate = ca.pem\nprivate_key = ca.key\ndefault_md = sha256\npolicy = anything\n"
    "unique_subject = no\ncopy_extensions = none\n"
    "[anything]\ncommonName = supplied\n";

// These base names have to match the files the constructor writes as .pem and .key.
const char* fileName(ServerCertificateKind kind) {
  switch (kind) {
    case ServerCertificateKind::kValid: return "valid";
    case ServerCertificateKind::kValidWithChain: return "validchain";
    case ServerCertificateKind::kExpired: return "expired";
    case ServerCertificateKind::kOtherName: return "othername";
    case ServerCertificateKind::kSelfSigned: return "selfsigned";
  }
  return "";
}

}  // namespace

bool TestCertificates::available() { return ::access(kProgram, X_OK) == 0; }

TestCertificates::TestCertificates() {
  if (!available()) throw std::runtime_error("openssl is not installed");
  makeAuthority("ca", "Ondravel Test CA");
  makeAuthority("otherca", "Ondravel Other CA");
  std::filesystem::create_directories(m_dir.sub("issued"));
  // "openssl ca" does not start without its database and serial file. Serials are hexadecimal and
  // count up: 1000 for valid, 1001 for expired, 1002 for othername.
  writeFile(m_dir.sub("index.txt"), "");
  writeFile(m_dir.sub("serial"), "1000\n");
  writeFile(m_dir.sub("ca.cnf"), kAuthorityConfiguration);
  signLeaf("valid", "IP:127.0.0.1,IP:::1,DNS:" + std::string(kServerName), "-days 30");
  // Fixed dates put the whole one-day validity in the past, which a -days count from now cannot
  // do.
  signLeaf("expired", "IP:127.0.0.1,DNS:" + std::string(kServerName),
           "-startdate 20200101000000Z -enddate 20200102000000Z");
  signLeaf("othername", "DNS:other.test", "-days 30");
  // The leaf comes first and its issuer after it, the order TLS expects; the key is the leaf's, so
  // it is merely copied.
  writeFile(m_dir.sub("validchain.pem"), readFile(m_dir.sub("valid.pem")) + readFile(caFile()));
  std::filesystem::copy_file(m_dir.sub("valid.key"), m_dir.sub("validchain.key"));
  runOpenssl(std::string("req -x509 ") + kNewKey +
             " -keyout selfsigned.key -out selfsigned.pem -days 30 -subj /CN=127.0.0.1"
             " -addext subjectAltName=IP:127.0.0.1");
}

ServerCertificate TestCertificates::server(ServerCertificateKind kind) const {
  const std::string name = fileName(kind);
  return {m_dir.sub(name + ".pem"), m_dir.sub(name + ".key")};
}

// Changes into the directory first, because the arguments and "dir = ." in ca.cnf use relative
// names. The shell splits the arguments, so a value with spaces needs its own quotes, as in
// makeAuthority(). The log grows over all calls, and an error shows all of it.
void TestCertificates::runOpenssl(const std::string& arguments) const {
  const std::string log = m_dir.sub("openssl.log");
  const std::string command = "cd '" + m_dir.path() + "' && " + kProgram + " " + arguments + " >>'" + log + "' 2>&1";
  if (run(command) != 0) throw std::runtime_error("openssl failed: " + arguments + "\n" + readFile(log));
}

void TestCertificates::makeAuthority(const std::string& name, const std::string& commonName) const {
  runOpenssl(std::string("req -x509 ") + kNewKey + " -keyout " + name + ".key -out " + name +
             ".pem -days 30 -subj '/CN=" + commonName + "'");
}

void TestCertificates::signLeaf(const std::string& name, const std::string& subjectAltName,
                                const std::string& validity) const {
  // The names go into an extension file because copy_extensions = none drops whatever a request
  // asks for. The subject is just the file's base name, such as /CN=valid; the host names are in
  // subjectAltName.
  writeFile(m_dir.sub(name + ".ext"), "basicConstraints=CA:FALSE\nsubjectAltName=" + subjectAltName + "\n");
  runOpenssl(std::string("req -new ") + kNewKey + " -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + name);
  // -batch answers the signing questions, which would otherwise wait for input.
  runOpenssl("ca -batch -config ca.cnf -notext -in " + name + ".csr -out " + name + ".pem -extfile " + name + ".ext " +
             validity);
}

}  // namespace testsupport

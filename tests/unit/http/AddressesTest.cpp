// The addresses a request goes to: an IPv6 server in brackets (http and https, its certificate's
// IP entry verified), a name of several addresses tried in turn, and schemes written in capitals,
// the last inside a network namespace of the test's own so that a host name "HTTP" wrongly sent to
// the system's resolver could reach nothing beyond it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UpdateServerFixture.h"
#include "platform/Resolver.h"
#include "support/TestCertificates.h"

namespace {

using testsupport::ServerCertificateKind;
using testsupport::TestCertificates;

// nginx on 127.0.0.1 and [::1], the same port on both.
class Ipv6Server : public UpdateServerFixture {
 protected:
  void SetUp() override {
    if (!testsupport::hasIpv6Loopback()) GTEST_SKIP() << "the machine has no IPv6 loopback address ::1";
    UpdateServerFixture::SetUp();
    if (IsSkipped()) return;
    nginx.listenOnIpv6Loopback();
  }

  // The one request nginx logged came over IPv6 to the server named in brackets.
  void expectOneRequestOverIpv6() {
    const auto entries = nginx.waitForAccessLog(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].clientAddress, "::1");
    EXPECT_EQ(entries[0].host, "[::1]:" + std::to_string(nginx.port()));
    EXPECT_EQ(entries[0].status, 200);
  }
};

TEST_F(Ipv6Server, AnAddressInBracketsIsConnectedToWithoutLookup) {
  nginx.start();
  for (const std::string& url : {nginx.ipv6Url("/base"), "HTTP://[::1]:" + std::to_string(nginx.port()) + "/base"}) {
    SCOPED_TRACE(url);
    config->setUrl(url.c_str());
    ASSERT_TRUE(askVersionList("5.0").received) << nginx.errorLog();
    EXPECT_EQ(testsupport::readFile(destination()), "5.1;Version 5.1\n");
    EXPECT_STATUS(code::kOk, code::kNoDetail);
  }
  ASSERT_EQ(downloadOnce(nginx.ipv6Url("/base/files/part1.bin"), destination()), 1);
  EXPECT_EQ(testsupport::readFile(destination()), part());
  const auto entries = nginx.waitForAccessLog(3);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.clientAddress, "::1");
    EXPECT_EQ(entry.host, "[::1]:" + std::to_string(nginx.port()));
    EXPECT_EQ(entry.status, 200);
  }
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

// nginx reads an absolute request target as a proxy does and serves its path: it stands for a
// proxy of an IPv6 address here, and the server's name is left for it to resolve.
TEST_F(Ipv6Server, AProxyOfAnIPv6AddressIsConnectedToInBrackets) {
  nginx.start();
  const std::string port = std::to_string(nginx.port());
  config->setProxy(("HTTP://[::1]:" + port).c_str());
  const std::string url = "http://update.test:" + port + "/base/files/part1.bin";
  ASSERT_EQ(downloadOnce(url, destination()), 1) << nginx.errorLog();
  EXPECT_EQ(testsupport::readFile(destination()), part());
  EXPECT_TRUE(log.contains("send : presence de PROXY : [::1]:" + port));
  const auto entries = nginx.waitForAccessLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].clientAddress, "::1");
  EXPECT_EQ(entries[0].requestLine, "GET " + url + " HTTP/1.1");
  EXPECT_EQ(resolver.lookupCount(), 0u);
}

class Ipv6TlsServer : public Ipv6Server {
 protected:
  void SetUp() override {
    if (!TestCertificates::available()) GTEST_SKIP() << "openssl is not installed";
    Ipv6Server::SetUp();
    if (IsSkipped()) return;
    certificates = std::make_unique<TestCertificates>();
    config->setCaFile(certificates->caFile());
  }
  void startServer(ServerCertificateKind kind) {
    const testsupport::ServerCertificate certificate = certificates->server(kind);
    nginx.enableTls(testsupport::NginxTls{certificate.certificateFile, certificate.keyFile});
    nginx.start();
  }
  std::unique_ptr<TestCertificates> certificates;
};

// The certificate names ::1 among its IP entries: the channel is verified against the address.
TEST_F(Ipv6TlsServer, TheAddressIsVerifiedAgainstTheCertificatesIpEntries) {
  startServer(ServerCertificateKind::kValid);
  config->setRequireHttps(true);
  config->setUrl(("HTTPS://[::1]:" + std::to_string(nginx.port()) + "/base").c_str());
  ASSERT_TRUE(askVersionList("5.0").received) << nginx.errorLog();
  EXPECT_EQ(testsupport::readFile(destination()), "5.1;Version 5.1\n");
  expectOneRequestOverIpv6();
  EXPECT_EQ(nginx.accessLog()[0].serverName, "-");  // an address: no SNI
}

TEST_F(Ipv6TlsServer, ACertificateWithoutTheAddressIsRefused) {
  startServer(ServerCertificateKind::kOtherName);
  config->setUrl(nginx.ipv6Url("/base").c_str());
  EXPECT_FALSE(askVersionList("5.0").received);
  EXPECT_STATUS(code::kSecureChannelFailed, code::kAddressMismatch);
  EXPECT_TRUE(nginx.accessLog().empty());
}

// A name of several addresses: each is tried in the resolver's order until one connects.
class SeveralAddresses : public UpdateServerFixture {};

TEST_F(SeveralAddresses, TheNextAddressIsTriedWhenOneRefuses) {
  const struct {
    const char* name;
    std::vector<std::string> addresses;  // nginx listens on 127.0.0.1 only
    size_t failed;
  } cases[] = {
      {"v6first.test", {"::1", "127.0.0.1"}, 1},
      {"refusedfirst.test", {"127.0.0.2", "127.0.0.3", "127.0.0.1"}, 2},
      {"onlyone.test", {"127.0.0.1"}, 0},
  };
  for (const auto& c : cases)
    for (const std::string& address : c.addresses) resolver.addHost(c.name, address);
  startServer();
  size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string url =
        "http://" + std::string(c.name) + ":" + std::to_string(nginx.port()) + "/base/files/part1.bin";
    ASSERT_EQ(downloadOnce(url, destination()), 1);
    EXPECT_EQ(testsupport::readFile(destination()), part());
    EXPECT_STATUS(code::kOk, code::kNoDetail);
    EXPECT_EQ(log.count("adresse suivante"), c.failed);
    const auto entries = nginx.waitForAccessLog(++requests);
    ASSERT_EQ(entries.size(), requests);
    EXPECT_EQ(entries.back().clientAddress, "127.0.0.1");
    EXPECT_EQ(entries.back().host, std::string(c.name) + ":" + std::to_string(nginx.port()));
  }
}

TEST_F(SeveralAddresses, WhenEveryAddressRefusesTheLastOnesErrorStands) {
  resolver.addHost("refused.test", "127.0.0.2");
  resolver.addHost("refused.test", "127.0.0.1");
  const std::string url = "http://refused.test:" + std::to_string(testsupport::closedLoopbackPort()) + "/x";
  EXPECT_EQ(downloadOnce(url, destination()), 0);
  EXPECT_STATUS(code::kSocketError, platform::kWsaEconnrefused);
  EXPECT_EQ(log.count("adresse suivante"), 1u);
  EXPECT_TRUE(log.contains("Erreur connect : 10061"));
}

// ---------------------------------------------------------------------------------------------
// Schemes in capitals, in a network namespace of the test's own

constexpr const char* kInNamespace = "ONDRAVEL_TEST_IN_NETWORK_NAMESPACE";

// The system's resolver for the life of the object, in place of the fixture's table: what a
// lookup would ask goes to the machine's own configuration.
class SystemResolverInstalled {
 public:
  SystemResolverInstalled() : m_previous(platform::setResolver(nullptr)) {}
  ~SystemResolverInstalled() { platform::setResolver(m_previous); }
  SystemResolverInstalled(const SystemResolverInstalled&) = delete;
  SystemResolverInstalled& operator=(const SystemResolverInstalled&) = delete;

 private:
  platform::Resolver* m_previous;
};

// The output and exit status of a shell command.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult run(const std::string& command) {
  CommandResult result;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return result;
  char buffer[4096];
  for (size_t read = 0; (read = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) result.output.append(buffer, read);
  result.status = pclose(pipe.release());
  return result;
}

class CapitalScheme : public UpdateServerFixture {};

// Outside the namespace, the test runs itself again inside a new one whose loopback is up (the
// machine runs the tests as root); inside, the requests are made with the system's resolver.
TEST_F(CapitalScheme, IsReadAsTheSchemeInsideANetworkNamespace) {
  const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  if (std::getenv(kInNamespace) == nullptr) {
    if (run("unshare -n true").status != 0) GTEST_SKIP() << "unshare -n is refused here: no network namespace";
    // Named by its path: /proc/self/exe would be the shell's own inside the command.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const CommandResult child = run(std::string("timeout 120 unshare -n sh -c 'ip link set lo up && exec env ") +
                                    kInNamespace + "=1 " + self + " --gtest_filter=" + name + "'");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("SKIPPED"), std::string::npos) << child.output;
    return;
  }
  SystemResolverInstalled systemResolver;
  startServer();
  const std::string authority = "127.0.0.1:" + std::to_string(nginx.port());
  for (const std::string& url : {"HTTP://" + authority + "/base", "Http://" + authority + "/base"}) {
    SCOPED_TRACE(url);
    log.clear();
    config->setUrl(url.c_str());
    ASSERT_TRUE(askVersionList("5.0").received) << nginx.errorLog();
    EXPECT_EQ(testsupport::readFile(destination()), "5.1;Version 5.1\n");
    EXPECT_FALSE(log.contains("gethostbyname"));
  }
  if (!testsupport::TinyProxyServer::available()) return;
  testsupport::TinyProxyServer proxy("proxyuser", "proxypass");
  config->setProxy(("HTTP://" + proxy.address()).c_str());
  config->setUserProxy("proxyuser");
  config->setPswdProxy("proxypass");
  log.clear();
  ASSERT_TRUE(askVersionList("5.0").received) << proxy.log();
  EXPECT_TRUE(log.contains("send : presence de PROXY : " + proxy.address()));
  EXPECT_FALSE(log.contains("gethostbyname"));
  EXPECT_EQ(nginx.waitForAccessLog(3).size(), 3u);
}

}  // namespace

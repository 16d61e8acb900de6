#pragma once
// The update server of the http and https transport tests: a real nginx holding the server's
// account (Basic auth below /base), the agent answers of the version list and a binary part, and
// a configuration that asks it with that account. Variants add what they serve before starting it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HttpFixture.h"
#include "http/HttpText.h"
#include "support/NginxServer.h"

class UpdateServerFixture : public HttpFixture {
 protected:
  static constexpr const char* kAgent = "DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
  // The request line nginx logs for kAgent after version 5.0, with the configuration's account.
  static constexpr const char* kAgentRequestAfter50 =
      "GET /base/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=5.0 HTTP/1.1";

  void SetUp() override {
    if (!testsupport::NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    HttpFixture::SetUp();
    config->setPathUpdateLocal("INTERNET");
    config->setLangue("FR");
    config->setNomApp("app");
    config->setPswdApp("pw");
    config->setNomNotes("notes");
    config->setPswdNotes("s3cret");
    nginx.setBasicAuth("notes", "s3cret", "/base");
    nginx.setAgentAnswer("base/DetermineVersion", "5.0", "5.1;Version 5.1\n");
    nginx.setAgentAnswer("base/DetermineVersion", "5.1", "\n");
    nginx.addFile("base/files/part1.bin", part());
  }

  // Starts nginx with what the variant added, and points the configuration at /base.
  void startServer() {
    nginx.start();
    config->setUrl(nginx.url("/base").c_str());
  }

  static std::string part() { return std::string("\x00\x01\x02 binary\xff", 11); }
  // The Authorization header of the server's account.
  static std::string serverAuthorization() { return "Basic " + httptext::encodeCredentials("notes", "s3cret"); }

  // The version-list request after version below the configured server, with the configuration's
  // values, as the procedures send it (CHttp::kAttempts attempts), into destination().
  CHttp::Transfer askVersionList(const std::string& version) {
    const std::string url =
        std::string(config->getUrl()) + "/DetermineVersion?openagent&Langue=FR&nom=app&passwd=pw&version=" + version;
    return client().downloadData({url, {}}, {destination()});
  }

  testsupport::NginxServer nginx;
};

// A fixture of those above whose requests go through tinyproxy, with the proxy's account.
template <class Server>
class ThroughTinyProxy : public Server {
 protected:
  void SetUp() override {
    if (!testsupport::TinyProxyServer::available()) GTEST_SKIP() << "tinyproxy is not installed";
    Server::SetUp();
    if (this->IsSkipped()) return;
    proxy = std::make_unique<testsupport::TinyProxyServer>("proxyuser", "proxypass");
    this->config->setProxy(("http://" + proxy->address()).c_str());
    this->config->setUserProxy("proxyuser");
    this->config->setPswdProxy("proxypass");
  }
  std::unique_ptr<testsupport::TinyProxyServer> proxy;
};

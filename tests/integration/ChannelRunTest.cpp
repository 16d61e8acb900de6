// Release channels through the exports: one nginx server, published by ondravel-publish from a
// depot whose versions belong to the stable or the beta channel, asked by hosts of either channel
// (CHANNEL) with the publisher's key, and the requests of a stable host compared with those it
// sends to the same versions published without channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/Minisign.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

const Codes kSuccess{code::kResultSuccess, code::kOk, code::kNoDetail};

PublishedVersion version(const std::string& name, const std::string& channel) {
  PublishedVersion published{name, "Version " + name + ".", false, {{"a.txt", "a of " + name}}, {}};
  published.channel = channel;
  return published;
}

// In the depot's order: a beta before the stable version it leads to, and a beta after it.
const std::vector<PublishedVersion> kChannelled = {version("1.1-beta1", "beta"), version("1.1", "stable"),
                                                   version("1.2-beta1", "beta")};

class ChannelRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    settings["Security/PUBLIC_KEY"] = key.publicKeyLine();
    server.signKey = key.secretKeyFile();
    nginx.setBasicAuth("notes", "secret");
    server.publish(nginx, "1.0", kChannelled);
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  // The names a host of that channel (none: no CHANNEL line, as hosts before channels) at that
  // version is offered.
  std::vector<std::string> offeredTo(const std::string& channel, const std::string& current) {
    if (channel.empty())
      settings.erase("Communication/CHANNEL");
    else
      settings["Communication/CHANNEL"] = channel;
    settings["Communication/NUMERO_VERSION"] = current;
    closeOndravel();
    initialise();
    std::vector<std::string> names;
    const uint32_t count = versionCount();
    EXPECT_EQ(codes(), kSuccess) << channel << " at " << current;
    for (uint32_t i = 0; i < count; ++i) names.push_back(versionInfo(static_cast<int32_t>(i)).name);
    return names;
  }
  Codes runTo(const std::string& target) {
    downloadUntil(target.c_str());
    EXPECT_TRUE(waitForRun());
    return codes();
  }
  // The request lines nginx logged from the entry `from` on.
  std::vector<std::string> requestsSince(size_t from) const {
    std::vector<std::string> lines;
    const std::vector<AccessEntry> log = nginx.accessLog();
    for (size_t at = from; at < log.size(); ++at) lines.push_back(log[at].requestLine);
    return lines;
  }

  MinisignKey key;
  NginxServer nginx;
  UpdateServer server;
};

TEST_F(ChannelRun, ABetaHostSeesTheBetaAndTheStableVersionsAndReachesTheNewest) {
  const size_t before = nginx.accessLog().size();
  ASSERT_EQ(offeredTo("beta", "1.0"), (std::vector<std::string>{"1.1-beta1", "1.1", "1.2-beta1"}));
  const std::vector<std::string> requests = requestsSince(before);
  ASSERT_FALSE(requests.empty());
  for (const std::string& line : requests) EXPECT_NE(line.find("&canal=beta HTTP/1.1"), std::string::npos) << line;
  EXPECT_EQ(runTo("1.2-beta1"), kSuccess);
  EXPECT_EQ(offeredTo("beta", "1.2-beta1"), std::vector<std::string>{});
}

TEST_F(ChannelRun, AStableHostNeverSeesABeta) {
  const struct {
    const char* current;
    std::vector<std::string> offered;
  } cases[] = {{"1.0", {"1.1"}}, {"1.1", {}}};
  for (const auto& c : cases) EXPECT_EQ(offeredTo("stable", c.current), c.offered) << c.current;
  EXPECT_EQ(offeredTo("stable", "1.0"), std::vector<std::string>{"1.1"});
  EXPECT_EQ(runTo("1.1"), kSuccess);
}

// A tester back on stable runs a beta, which is not in the stable chain: offered the newest stable
// version alone, whose package is whole and whose signature names no predecessor.
TEST_F(ChannelRun, ATesterBackOnStableGetsTheNewestWholeStableVersion) {
  for (const char* beta : {"1.1-beta1", "1.2-beta1"})
    EXPECT_EQ(offeredTo("stable", beta), std::vector<std::string>{"1.1"}) << beta;
  EXPECT_EQ(runTo("1.1"), kSuccess);
  const std::string signature = readFile(std::string(nginx.root()) + "/updates/SignatureVersion.answers/1.1");
  EXPECT_NE(signature.find("trusted comment: application=App version=1.1\n"), std::string::npos) << signature;
}

TEST_F(ChannelRun, AChannelThatIsNotAWordIsRefusedAtInitialisation) {
  for (const char* channel : {"be ta", "", "-beta", "beta/dev"}) {
    settings["Communication/CHANNEL"] = channel;
    closeOndravel();
    initialise();
    EXPECT_EQ(codes().result, code::kResultInitialisationFailed) << channel;
  }
}

// The same stable versions published without any channel file, then with betas between them: a
// stable host's query and run send the same request lines, none with a canal argument.
TEST_F(ChannelRun, AStableHostSendsTheSameRequestsAsWithoutChannels) {
  const std::vector<PublishedVersion> stable = {version("1.1", ""), version("1.2", "")};
  const auto requestsOfARun = [&](const std::vector<PublishedVersion>& versions, const std::string& host) {
    server.publish(nginx, "1.0", versions);
    settings["Config/EXTRACT"] = dir.sub(host + "/work");
    settings["Config/CIBLE"] = dir.sub(host + "/target");
    settings["Config/FLAG_FILE"] = dir.sub(host + "/work/MajDist.tmp");
    const size_t before = nginx.accessLog().size();
    EXPECT_EQ(offeredTo("", "1.0"), (std::vector<std::string>{"1.1", "1.2"}));
    EXPECT_EQ(runTo("1.2"), kSuccess);
    return requestsSince(before);
  };
  const std::vector<std::string> without = requestsOfARun(stable, "plain");
  std::vector<PublishedVersion> channelled = {version("1.1-beta1", "beta"), version("1.1", ""),
                                              version("1.2-beta1", "beta"), version("1.2", "stable")};
  const std::vector<std::string> with = requestsOfARun(channelled, "channelled");
  EXPECT_EQ(with, without);
  // The version query's first agent, as it always was (T44: the password derived from App).
  EXPECT_NE(std::find(without.begin(), without.end(),
                      "GET /updates/IndexVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.0 HTTP/1.1"),
            without.end());
  for (const std::string& line : with) EXPECT_EQ(line.find("canal"), std::string::npos) << line;
}

}  // namespace

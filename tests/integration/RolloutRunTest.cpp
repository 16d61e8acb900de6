// Staged rollout through the exports: two hundred installations (working directories, each with
// the bucket it drew at its first query) ask one nginx server, published by ondravel-publish, which
// versions it offers while the publisher moves a version's rollout with --rollout.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

constexpr int kInstallations = 200;

const std::vector<PublishedVersion> kVersions = {{"1.1", "Staged.", false, {{"a.txt", "a of 1.1"}}, {}},
                                                 {"1.2", "After it.", false, {{"a.txt", "a of 1.2"}}, {}}};

class RolloutRun : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    nginx.setBasicAuth("notes", "secret");
    server.publish(nginx, "1.0", kVersions);
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  // Installation i's working directory and target.
  void become(int installation) {
    const std::string home = dir.sub("host" + std::to_string(installation));
    settings["Config/EXTRACT"] = home + "/work";
    settings["Config/CIBLE"] = home + "/target";
    settings["Config/FLAG_FILE"] = home + "/work/MajDist.tmp";
  }
  // The version query of one installation: the names it is offered.
  std::vector<std::string> offeredTo(int installation) {
    become(installation);
    closeOndravel();
    initialise();
    std::vector<std::string> names;
    const uint32_t count = versionCount();
    EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail})) << installation;
    for (uint32_t i = 0; i < count; ++i) names.push_back(versionInfo(static_cast<int32_t>(i)).name);
    return names;
  }
  // The installations offered 1.1, after the version query of each; every one offered 1.2 only
  // with 1.1 before it.
  std::set<int> offeredTheStagedVersion() {
    std::set<int> offered;
    for (int installation = 0; installation < kInstallations; ++installation) {
      const std::vector<std::string> names = offeredTo(installation);
      EXPECT_TRUE(names.empty() || names.front() == "1.1") << installation;
      if (!names.empty()) offered.insert(installation);
    }
    return offered;
  }

  NginxServer nginx;
  UpdateServer server;
};

TEST_F(RolloutRun, TenPercentThenFiftyThenAHaltThenACriticalVersion) {
  server.setRollout(nginx, "1.1", "10");
  const std::set<int> tenth = offeredTheStagedVersion();
  // Binomial(200, 0.1): 20, standard deviation 4.2; within three of them.
  EXPECT_GE(tenth.size(), 8u);
  EXPECT_LE(tenth.size(), 33u);
  EXPECT_EQ(offeredTheStagedVersion(), tenth) << "each installation keeps its bucket";
  for (int installation = 0; installation < kInstallations; ++installation)
    EXPECT_TRUE(fileExists(dir.sub("host" + std::to_string(installation) + "/work/.ondravel-rollout"))) << installation;

  server.setRollout(nginx, "1.1", "50");
  const std::set<int> half = offeredTheStagedVersion();
  EXPECT_TRUE(std::includes(half.begin(), half.end(), tenth.begin(), tenth.end()));
  // Binomial(200, 0.5): 100, standard deviation 7.1.
  EXPECT_GE(half.size(), 79u);
  EXPECT_LE(half.size(), 121u);

  server.setRollout(nginx, "1.1", "0");
  EXPECT_TRUE(offeredTheStagedVersion().empty()) << "no installation had started it";

  // Published again as a security fix: the live rollout (0) is kept, and the mark overrides it.
  std::vector<PublishedVersion> critical = kVersions;
  critical[0].critical = true;
  server.publish(nginx, "1.0", critical);
  EXPECT_NE(readFile(UpdateServer::indexPath(nginx)).find("version 1.1 0 0 changes\nrollout 0\ncritical\n"),
            std::string::npos)
      << readFile(UpdateServer::indexPath(nginx));
  EXPECT_EQ(offeredTheStagedVersion().size(), static_cast<size_t>(kInstallations));
}

// The list ends before a version not offered: 1.2 (everyone) after 1.1 (nobody) is not offered
// either; a pinned bucket decides as a drawn one, and draws nothing.
TEST_F(RolloutRun, APinnedBucketAndTheListEndingBeforeAVersionNotOffered) {
  server.setRollout(nginx, "1.1", "10");
  struct Case {
    const char* bucket;
    std::vector<std::string> offered;
  };
  const Case cases[] = {{"0", {"1.1", "1.2"}}, {"999", {"1.1", "1.2"}}, {"1000", {}}, {"9999", {}}};
  for (const Case& c : cases) {
    settings["Communication/ROLLOUT_BUCKET"] = c.bucket;
    EXPECT_EQ(offeredTo(0), c.offered) << c.bucket;
  }
  EXPECT_FALSE(fileExists(dir.sub("host0/work/.ondravel-rollout")));
  settings["Communication/ROLLOUT_BUCKET"] = "1000";
  server.setRollout(nginx, "1.1", "10,100@+7d");
  EXPECT_TRUE(offeredTo(0).empty()) << "the second step's time has not come";
  server.setRollout(nginx, "1.1", "10,100@2000-01-01T00:00:00Z");
  EXPECT_EQ(offeredTo(0), (std::vector<std::string>{"1.1", "1.2"})) << "the second step's time has come";
}

// A host that downloaded the version before the halt (its package in the store) is still offered
// it; one that had not is not.
TEST_F(RolloutRun, AHaltSparesTheHostsThatStartedTheVersion) {
  server.setRollout(nginx, "1.1", "10");
  settings["Communication/ROLLOUT_BUCKET"] = "5";
  ASSERT_EQ(offeredTo(0), (std::vector<std::string>{"1.1", "1.2"}));
  downloadUntil("1.1");
  ASSERT_TRUE(waitForRun());
  ASSERT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  server.setRollout(nginx, "1.1", "0");
  const std::vector<std::string> started = offeredTo(0);
  ASSERT_EQ(started, (std::vector<std::string>{"1.1", "1.2"}));
  EXPECT_EQ(versionInfo(0).saved, 1u);
  EXPECT_TRUE(offeredTo(1).empty()) << "the same bucket, nothing started";
}

}  // namespace

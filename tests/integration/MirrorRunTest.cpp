// Runs whose parts are asked of the mirrors of [Communication] MIRRORS before URL_LANCEMENT, each
// mirror a real nginx (or a closed port) with its own access log: which source served which part,
// what a failing mirror leaves, and what the run logs and refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "support/LogCapture.h"
#include "support/Minisign.h"
#include "support/UnevenBytes.h"

namespace {

using namespace testsupport;

const Codes kSuccess{code::kResultSuccess, code::kOk, code::kNoDetail};
constexpr const char* kSkipped = "Miroir écarté";
constexpr const char* kNotVerified = "leur contenu n'est pas vérifié";

// One version of three parts, then one of one part.
const std::vector<PublishedVersion> kVersions = {
    {"1.1", "Premiere.", false, {{"a.txt", "a of 1.1"}, {"b.bin", unevenBytes(3000, 1)}}, {400, 900}},
    {"1.2", "Seconde.", false, {{"a.txt", "a of 1.2"}, {"b.bin", unevenBytes(3000, 1)}}, {}}};

std::string partRequest(const std::string& version, size_t index) {
  return "GET /" + UpdateServer::partPath(version, index) + " HTTP/1.1";
}

// The request lines of the entries that nginx answered with that status.
std::vector<std::string> answered(const std::vector<AccessEntry>& log, int status) {
  std::vector<std::string> lines;
  for (const AccessEntry& entry : log)
    if (entry.status == status) lines.push_back(entry.requestLine);
  return lines;
}

std::vector<std::string> partRequests(const std::vector<AccessEntry>& log) {
  std::vector<std::string> lines;
  for (const AccessEntry& entry : log)
    if (entry.requestLine.find("/pkg/") != std::string::npos) lines.push_back(entry.requestLine);
  return lines;
}

class MirrorRun : public ComponentFixture {
 public:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    server.setBasicAuth("notes", "secret");
  }

  // The depot published on the server, its parts copied to the mirror as they are served, but
  // for those named in changed, each with a byte changed.
  void start(const std::vector<std::pair<std::string, size_t>>& changed = {}) {
    depot.publish(server, "1.0", kVersions);
    server.start();
    for (const PublishedVersion& version : kVersions) {
      for (size_t i = 1; i <= version.cuts.size() + 1; ++i) {
        std::string bytes = readFile(server.root() + "/" + UpdateServer::partPath(version.name, i));
        if (std::find(changed.begin(), changed.end(), std::make_pair(version.name, i)) != changed.end())
          bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        mirror.addFile(UpdateServer::partPath(version.name, i), bytes);
      }
    }
    mirror.start();
    settings["Communication/URL_LANCEMENT"] = server.url("/updates");
  }

  Codes runTo(const std::string& target) {
    closeOndravel();
    initialise();
    EXPECT_EQ(versionCount(), kVersions.size());
    downloadUntil(target.c_str());
    EXPECT_TRUE(waitForRun());
    return codes();
  }

  std::string staged(const std::string& name) const { return readFile(dir.sub("target/" + name)); }

  UpdateServer depot;
  NginxServer server, mirror;
};

// With the signed index: a refused part is fetched from the next source.
class SignedMirrorRun : public MirrorRun {
 public:
  void SetUp() override {
    MirrorRun::SetUp();
    if (IsSkipped()) return;
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    settings["Security/PUBLIC_KEY"] = key.publicKeyLine();
    depot.signKey = key.secretKeyFile();
  }

  MinisignKey key;
};

TEST_F(SignedMirrorRun, AClosedMirrorAndAChangedPartAreSkippedAndTheServerCompletesTheRun) {
  start({{"1.1", 2}});
  const std::string closed = "http://" + loopbackAddress(closedLoopbackPort()) + "/updates";
  settings["Communication/MIRRORS"] = closed + " " + mirror.url("/updates");
  LogCapture log;
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(staged("a.txt"), "a of 1.2");
  EXPECT_EQ(staged("b.bin"), unevenBytes(3000, 1));

  // The closed mirror failed the first part and was skipped; the second brought the first part,
  // then the changed one, which the index refused: skipped too, the server brought the rest.
  const std::vector<std::string> fromMirror = partRequests(mirror.waitForAccessLog(2));
  EXPECT_EQ(fromMirror, (std::vector<std::string>{partRequest("1.1", 1), partRequest("1.1", 2)}));
  for (const AccessEntry& entry : mirror.accessLog()) EXPECT_FALSE(entry.hasAuthorization()) << entry.requestLine;
  const std::vector<std::string> fromServer = partRequests(server.accessLog());
  EXPECT_EQ(fromServer,
            (std::vector<std::string>{partRequest("1.1", 2), partRequest("1.1", 3), partRequest("1.2", 1)}));
  EXPECT_EQ(log.count(kSkipped), 2u);
  EXPECT_TRUE(log.contains("20010"));
  EXPECT_FALSE(log.contains(kNotVerified));
}

TEST_F(SignedMirrorRun, EveryMirrorFailingTheLastPartLeavesTheServersOutcome) {
  start({{"1.2", 1}});
  settings["Communication/MIRRORS"] = mirror.url("/updates");
  // The server no longer has the part that the mirror changed: every source fails it.
  const std::string part = server.root() + "/" + UpdateServer::partPath("1.2", 1);
  ASSERT_EQ(std::remove(part.c_str()), 0);
  const Codes codes = runTo("1.2");
  EXPECT_EQ(codes, (Codes{code::kResultSuccess, code::kHttpStatus, 404}));
  EXPECT_EQ(staged("a.txt"), "a of 1.1");
  EXPECT_EQ(answered(server.accessLog(), 404), std::vector<std::string>(3, partRequest("1.2", 1)));
}

TEST_F(MirrorRun, APlainHttpMirrorWithoutAKeyServesEveryPartAndIsNamedOncePerRun) {
  start();
  settings["Communication/MIRRORS"] = mirror.url("/updates");
  LogCapture log;
  EXPECT_EQ(runTo("1.2"), kSuccess);
  EXPECT_EQ(staged("a.txt"), "a of 1.2");
  EXPECT_EQ(log.count(kNotVerified), 1u);
  EXPECT_EQ(log.count(kSkipped), 0u);
  EXPECT_EQ(partRequests(mirror.waitForAccessLog(4)),
            (std::vector<std::string>{partRequest("1.1", 1), partRequest("1.1", 2), partRequest("1.1", 3),
                                      partRequest("1.2", 1)}));
  // The agents went to URL_LANCEMENT alone, the parts to the mirror alone.
  EXPECT_TRUE(partRequests(server.accessLog()).empty());
  for (const AccessEntry& entry : mirror.accessLog())
    EXPECT_EQ(entry.requestLine.find("openagent"), std::string::npos) << entry.requestLine;
}

struct RefusedMirrors {
  const char* setting;
  const char* refused;  // the word the log line names
};

class RefusedMirrorSetting : public ComponentFixture, public ::testing::WithParamInterface<RefusedMirrors> {};

TEST_P(RefusedMirrorSetting, FailsTheInitialisationAndNamesTheSetting) {
  settings["Communication/URL_LANCEMENT"] = "http://" + loopbackAddress(closedLoopbackPort()) + "/updates";
  settings["Communication/MIRRORS"] = GetParam().setting;
  LogCapture log;
  initialise();
  EXPECT_EQ(codes().result, code::kResultInitialisationFailed);
  EXPECT_TRUE(log.contains("[Communication] MIRRORS", "ERROR"));
  EXPECT_TRUE(log.contains(std::string("'") + GetParam().refused + "'", "ERROR"));
}

INSTANTIATE_TEST_SUITE_P(Mirrors, RefusedMirrorSetting,
                         ::testing::Values(RefusedMirrors{"ftp://127.0.0.1/updates", "ftp://127.0.0.1/updates"},
                                           RefusedMirrors{"https://127.0.0.1/u 127.0.0.1:8080/u", "127.0.0.1:8080/u"},
                                           RefusedMirrors{"http://", "http://"},
                                           RefusedMirrors{"http://127.0.0.1:0/u", "http://127.0.0.1:0/u"},
                                           RefusedMirrors{"http://127.0.0.1:65536/u", "http://127.0.0.1:65536/u"},
                                           RefusedMirrors{"http://:8080/u", "http://:8080/u"}));

}  // namespace

// A whole run through the exports whose file list names another server: the line is refused
// before any connection, nothing (and so no account) reaches the other server, and the run ends
// with (-10002, 10022). The server URL is tried with and without its scheme: without one, an
// "http://" inside a line used to be taken for the URL's own.
#include <gtest/gtest.h>

#include "ComponentFixture.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

struct ForeignLine {
  const char* name;
  const char* line;  // "{other}" is the other server's "127.0.0.1:port"
};

void PrintTo(const ForeignLine& line, std::ostream* out) { *out << line.line; }

std::string withOther(std::string text, const std::string& other) {
  for (size_t at; (at = text.find("{other}")) != std::string::npos;) text.replace(at, 7, other);
  return text;
}

class ForeignHost : public ComponentFixture, public ::testing::WithParamInterface<std::tuple<ForeignLine, bool>> {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    other.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "stolen")));
    nginx.setBasicAuth("notes", "secret");
    nginx.setAgentAnswer("updates/Bienvenue", "", "bienvenue");
    nginx.setAgentAnswer("updates/DetermineVersion", "1.0", "1\n~2.0\nSeule version.\n+\n");
    nginx.setAgentAnswer("updates/DetermineVersion", "2.0", "0\n");
    nginx.setAgentAnswer("updates/URLVersion", "2.0",
                         "updates\n" + withOther(std::get<0>(GetParam()).line, other.address()) + "\n");
    nginx.start();
    const std::string url = nginx.url("/updates");
    settings["Communication/URL_LANCEMENT"] = std::get<1>(GetParam()) ? url : url.substr(std::string("http://").size());
  }

  NginxServer nginx;
  FaultServer other;
};

TEST_P(ForeignHost, ALineNamingAnotherServerIsRefusedAndNothingReachesIt) {
  initialise();
  ASSERT_EQ(versionCount(), 1u);
  downloadUntil("2.0");
  ASSERT_TRUE(waitForRun());
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kSocketError, 10022}));
  EXPECT_EQ(other.connectionCount(), 0u);
  // Bienvenue, the release index (none here) and the two version lists, then the index again and
  // the file list: no request for the line.
  EXPECT_EQ(nginx.waitForAccessLog(6).size(), 6u);
}

const ForeignLine kLines[] = {
    {"Absolute", "http://{other}/x"},      {"AbsoluteInsideThePath", "pkg/http://{other}/x"},
    {"NetworkPath", "//{other}/x"},        {"Backslashes", "\\\\{other}\\x"},
    {"EscapedSlashes", "%2F%2F{other}/x"}, {"EscapedScheme", "http:%2F%2F{other}/x"},
    {"UserInformation", "@{other}/x"},     {"EscapedUserInformation", "%40{other}/x"},
};

INSTANTIATE_TEST_SUITE_P(Lines, ForeignHost, ::testing::Combine(::testing::ValuesIn(kLines), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "WithScheme" : "WithoutScheme");
                         });

}  // namespace

// ondravel-publish: what it writes for a depot, what the published nginx server accepts, and the
// depots it refuses; its packages through the component in local mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "HostProgram.h"
#include "UpdateServer.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

bool isExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

class Publish : public ::testing::Test {
 protected:
  int publish(std::vector<std::string> options) {
    options.insert(options.begin(), depot());
    return runPublisher(options, dir.sub("publish.out"));
  }
  std::string depot() const { return dir.sub("depot"); }
  std::string output() const { return readFile(dir.sub("publish.out")); }
  std::string agents() const { return dir.sub("server/html/updates"); }

  TempDir dir;
};

TEST_F(Publish, TheAnswersFollowTheListedOrderAndThePartsMakeTheLocalPackage) {
  // Listed out of name order: versions.txt decides.
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""},
                       {"1.10", {{"a", "10"}, {"run*", "#!/bin/sh\n"}}, "Ligne une.\nLigne deux.\n\n", true, 0, ""},
                       {"1.9", {{"big", std::string(3000, 'x') + "y"}}, "Majeure.\n", false, 1, ""}});
  ASSERT_EQ(publish({"--server", dir.sub("server"), "--local", dir.sub("local"), "--application", "App", "--part-size",
                     "100"}),
            0)
      << output();
  const std::string later = "1\n~1.10\nLigne une. \nLigne deux.\n+\n#1.9\nMajeure.\n";
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.0"), later);
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.10"), "1\n#1.9\nMajeure.\n");
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.9"), "0\n");
  EXPECT_EQ(readFile(agents() + "/ConfirmeTelechargement.answers/1.9"), "OK\n");
  EXPECT_EQ(readFile(agents() + "/Bienvenue"), "Bienvenue\n");
  EXPECT_EQ(readFile(dir.sub("local/liste.txt")), "1\n~1.0\n" + later.substr(2));

  for (const char* version : {"1.0", "1.10", "1.9"}) {
    const std::vector<std::string> lines = linesOf(readFile(agents() + "/URLVersion.answers/" + version));
    ASSERT_GE(lines.size(), 2u) << version;
    EXPECT_EQ(lines[0], std::string("pkg/") + version);
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string part = readFile(agents() + "/" + lines[i]);
      EXPECT_LE(part.size(), 100u);
      EXPECT_FALSE(part.empty());
      joined += part;
    }
    std::string fileName = version;
    std::replace(fileName.begin(), fileName.end(), '.', '_');
    EXPECT_TRUE(joined == readFile(dir.sub("local/inter" + fileName + ".zip"))) << version;
  }
  EXPECT_NE(readFile(dir.sub("server/nginx/http.conf")).find("\"App:T44\" 1;"), std::string::npos);
}

TEST_F(Publish, WithoutAListTheVersionsGoInVersionOrder) {
  writeDepot(depot(), {{"1.2", {{"a", "2"}}, "", false, 0, ""},
                       {"1.10", {{"a", "10"}}, "", false, 0, ""},
                       {"1.9", {{"a", "9"}}, "", false, 0, ""}});
  std::filesystem::remove(depot() + "/versions.txt");
  ASSERT_EQ(publish({"--local", dir.sub("local")}), 0) << output();
  EXPECT_EQ(readFile(dir.sub("local/liste.txt")), "1\n~1.2\n~1.9\n~1.10\n");
}

struct BadDepot {
  const char* name;
  std::string file, content;  // written below the depot after a sound one
  std::vector<std::string> options;
  const char* explanation;
};

TEST_F(Publish, UnsoundDepotsAndOptionsAreRefusedInOneLine) {
  const std::vector<BadDepot> cases = {
      {"marker in a description", "1.1/description.txt", "Bien.\n#2 corrigé\n", {}, "may not start with"},
      {"name with a blank", "versions.txt", "1.0\n1 1\n", {}, "is not a version name"},
      {"listed folder missing", "versions.txt", "1.0\n1.1\n3.0\n", {}, "no folder"},
      {"listed twice", "versions.txt", "1.0\n1.1\n1.0\n", {}, "listed more than once"},
      {"tree and package", "1.1/package.zip", "PK", {}, "needs either a files/ folder or one ready package"},
      {"kind other than 0 or 1", "1.1/kind", "2\n", {}, "is neither 0 nor 1"},
      {"bad split size", "1.1/split", "ten\n", {}, "is not a size"},
      {"user without password", "", "", {"--user", "notes"}, "--user and --password go together"},
      {"server without application", "", "", {"--application", ""}, "--server needs --application"},
      {"application that cannot travel", "", "", {"--application", "My App"}, "--application: letters"},
  };
  for (const BadDepot& bad : cases) {
    std::filesystem::remove_all(depot());
    writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "Bien.\n", false, 0, ""}});
    if (!bad.file.empty()) writeFile(depot() + "/" + bad.file, bad.content);
    std::vector<std::string> options = {"--server", dir.sub("server"), "--application", "App"};
    options.insert(options.end(), bad.options.begin(), bad.options.end());
    EXPECT_EQ(publish(options), 1) << bad.name << ": " << output();
    const std::vector<std::string> lines = linesOf(output());
    ASSERT_EQ(lines.size(), 1u) << bad.name << ": " << output();
    EXPECT_EQ(lines[0].rfind("ondravel-publish: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(bad.explanation), std::string::npos) << bad.name << ": " << lines[0];
  }
}

TEST_F(Publish, ThePublishedServerAnswersOnlyTheApplicationAndTheAccount) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  if (run("command -v curl > /dev/null") != 0) GTEST_SKIP() << "curl is not installed";
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  NginxServer nginx;
  const std::string prefix = std::filesystem::path(nginx.root()).parent_path().string();
  ASSERT_EQ(publish({"--server", prefix, "--application", "App", "--user", "notes", "--password", "secret"}), 0)
      << output();
  nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
  nginx.start();
  const std::string agent = "/updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=";
  const std::vector<std::pair<std::string, int>> requests = {
      {"-u notes:secret '" + nginx.url(agent + "T44&version=1.0") + "'", 200},
      {"-u notes:secret '" + nginx.url(agent + "T45&version=1.0") + "'", 403},
      {"-u notes:secret '" + nginx.url("/updates/DetermineVersion?openagent&Langue=FR&nom=Ap&passwd=T4&version=1.0") +
           "'",
       403},
      {"-u notes:wrong '" + nginx.url(agent + "T44&version=1.0") + "'", 401},
      {"'" + nginx.url("/updates/Bienvenue?OpenAgent&Langue=FR") + "'", 401},
      {"-u notes:secret '" + nginx.url(agent + "T44&version=../../nginx/htpasswd") + "'", 404},
      {"-u notes:secret '" + nginx.url(agent + "T44&version=7.7") + "'", 404},
      {"-u notes:secret '" + nginx.url("/updates/Bienvenue?OpenAgent&Langue=FR") + "'", 200},
      {"-u notes:secret '" + nginx.url("/updates/pkg/1.1/1.1.zip.001") + "'", 200},
  };
  for (const auto& [arguments, expected] : requests) {
    const std::string out = dir.sub("curl.out");
    ASSERT_EQ(run("curl -s -o /dev/null -w '%{http_code}' " + arguments + " > '" + out + "'"), 0) << arguments;
    EXPECT_EQ(readFile(out), std::to_string(expected)) << arguments;
  }
}

// The local source and its packages through the host, in both formats: trees keep their
// executable bits, and a long description comes back whole.
class PublishFormat : public Publish, public ::testing::WithParamInterface<std::string> {};

TEST_P(PublishFormat, LocalPackagesAreStagedByTheComponent) {
  const std::string format = GetParam();
  std::string description;
  for (int i = 0; i < 40; ++i) description += "mot" + std::to_string(i) + " ";
  description += std::string(300, 'z') + " fin.";
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""},
                       {"1.1", {{"a", "1"}, {"bin/run.sh*", "#!/bin/sh\n"}}, description + "\n", false, 0, ""}});
  ASSERT_EQ(publish({"--local", dir.sub("local"), "--format", format}), 0) << output();
  for (const std::string& line : linesOf(readFile(dir.sub("local/liste.txt")))) EXPECT_LE(line.size(), 254u) << line;

  const std::string runDir = dir.sub("run");
  std::filesystem::create_directories(runDir);
  writeFile(runDir + "/Ondravel.ini", "[Config]\nEXTRACT=work\nCIBLE=target\nFLAG_FILE=work/flag\nEXTRACT_MODE=" +
                                          format + "\nLOCAL_DIR=" + dir.sub("local/") +
                                          "\nLOCAL_FILENAME=liste.txt\n[Communication]\nNUMERO_VERSION=1.0\n"
                                          "NOM_APPLICATION=App\nPING_HOST=127.0.0.1:9\n");
  const HostResult versions = runHost(runDir, {"versions"});
  ASSERT_EQ(versions.status, 0) << versions.err;
  EXPECT_NE(versions.out.find(description.substr(0, 1023) + "\n"), std::string::npos) << versions.out;
  const HostResult update = runHost(runDir, {"update", "--to", "1.1"});
  ASSERT_EQ(update.status, 0) << update.out << update.err;
  EXPECT_EQ(readFile(runDir + "/target/a"), "1");
  EXPECT_EQ(readFile(runDir + "/target/bin/run.sh"), "#!/bin/sh\n");
  EXPECT_TRUE(isExecutable(runDir + "/target/bin/run.sh"));
}

INSTANTIATE_TEST_SUITE_P(Formats, PublishFormat, ::testing::Values("zip", "7z"));

}  // namespace

namespace {

using namespace testsupport;

class SignedPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v minisign > /dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
    writeDepot(dir.sub("depot"), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
    // An encrypted secret key: minisign reads its password twice from the input.
    ASSERT_EQ(run("printf 'secret\\nsecret\\n' | minisign -G -p '" + dir.sub("key.pub") + "' -s '" +
                  dir.sub("key.sec") + "' > /dev/null 2>&1"),
              0);
  }
  int publish(const std::string& passwordFile) {
    return runPublisher({dir.sub("depot"), "--server", dir.sub("server"), "--local", dir.sub("local"), "--application",
                         "App", "--sign-key", dir.sub("key.sec"), "--sign-password-file", passwordFile},
                        dir.sub("publish.out"));
  }
  TempDir dir;
};

TEST_F(SignedPublish, AnEncryptedKeySignsEveryPackageForTheServerAndTheLocalSource) {
  writeFile(dir.sub("password"), "secret\n");
  ASSERT_EQ(publish(dir.sub("password")), 0) << readFile(dir.sub("publish.out"));
  const std::string signature = readFile(dir.sub("local/inter1_1.zip.minisig"));
  EXPECT_EQ(readFile(dir.sub("server/html/updates/SignatureVersion.answers/1.1")), signature);
  EXPECT_NE(signature.find("\ntrusted comment: application=App version=1.1 previous=1.0\n"), std::string::npos)
      << signature;
  EXPECT_NE(readFile(dir.sub("local/inter1_0.zip.minisig")).find("trusted comment: application=App version=1.0\n"),
            std::string::npos);
  EXPECT_EQ(run("minisign -V -q -p '" + dir.sub("key.pub") + "' -m '" + dir.sub("local/inter1_1.zip") + "'"), 0);
  EXPECT_NE(readFile(dir.sub("server/nginx/locations.conf")).find("SignatureVersion"), std::string::npos);
}

TEST_F(SignedPublish, AWrongPasswordFailsWithOneLine) {
  writeFile(dir.sub("password"), "wrong\n");
  EXPECT_EQ(publish(dir.sub("password")), 1);
  const std::vector<std::string> lines = linesOf(readFile(dir.sub("publish.out")));
  ASSERT_EQ(lines.size(), 1u) << readFile(dir.sub("publish.out"));
  EXPECT_NE(lines[0].find("ondravel-publish: minisign could not sign"), std::string::npos) << lines[0];
  EXPECT_FALSE(fileExists(dir.sub("local/inter1_1.zip.minisig")));
}

}  // namespace

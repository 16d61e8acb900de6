// ondravel-publish: what it writes for a depot, what the published nginx server accepts, and the
// depots it refuses; its packages through the component in local mode.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "HostProgram.h"
#include "UpdateServer.h"
#include "hostkit/CPassword.h"
#include "hostkit/WorkingZones.h"
#include "support/NginxServer.h"

namespace {

using namespace testsupport;

// Looks at the owner's execute bit alone. A path that cannot be read counts as not executable, so
// a missing file fails the expectation instead of stopping the test.
bool isExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// gtest builds a new fixture object for each test, so a test gets its own temporary folder with
// the depot, the published folders and the captured output below it. Tests here run the real
// publisher as a program and then look at its exit status, its printed lines and the files it
// left.
class Publish : public ::testing::Test {
 protected:
  // Takes the options by value because the depot goes in front of them as the first argument.
  // Repeated calls in one test use the same publish.out, so output() is to be read before the next
  // call.
  int publish(std::vector<std::string> options) {
    options.insert(options.begin(), depot());
    return runPublisher(options, dir.sub("publish.out"));
  }
  std::string depot() const { return dir.sub("depot"); }
  std::string output() const { return readFile(dir.sub("publish.out")); }
  // The standalone nginx.conf of a published folder on another address, as scripts/run-example-server.sh
  // makes it: the status; the configuration in standalone.conf, the warnings in standalone.err.
  int standalone(const std::vector<std::string>& arguments) {
    // The command goes through a shell, hence the quoting of each argument: a temporary path or an
    // address must arrive as one word.
    std::string command = publisherPython() + " -m ondravel_publish.standalone";
    for (const std::string& argument : arguments) command += " " + shellQuote(argument);
    // The two streams go to separate files so that standalone.conf can be compared byte for byte
    // with a published configuration and a warning cannot end up inside it.
    return run(command + " > " + shellQuote(dir.sub("standalone.conf")) + " 2> " +
               shellQuote(dir.sub("standalone.err")));
  }
  // The served folder for a publication made with --server set to the folder server. Tests that
  // publish elsewhere, such as those into nginx's own prefix, cannot use this path.
  std::string agents() const { return dir.sub("server/html/updates"); }

  TempDir dir;
};

TEST_F(Publish, TheAnswersFollowTheListedOrderAndThePartsMakeTheLocalPackage) {
  // Listed out of name order: versions.txt decides.
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""},
                       {"1.10", {{"a", "10"}, {"run*", "#!/bin/sh\n"}}, "Ligne une.\nLigne deux.\n\n", true, 0, ""},
                       {"1.9", {{"big", std::string(3000, 'x') + "y"}}, "Majeure.\n", false, 1, ""}});
  // With parts of 100 bytes even the smallest package here is split: a ZIP of one entry has 30 +
  // 46 + 22 bytes of headers, the name a twice and one byte of content, 101 bytes at least. The
  // joining loop below therefore meets more than one part for each version.
  ASSERT_EQ(publish({"--server", dir.sub("server"), "--local", dir.sub("local"), "--application", "App", "--part-size",
                     "100"}),
            0)
      << output();
  // The answer for a host at 1.0, line by line: 1 says that versions follow; 1.10 has kind 0 and
  // gets ~, its description loses the blank lines at its end and its first line gains a trailing
  // space, and its flag set to true gives the line +; 1.9 has kind 1 and gets # instead.
  const std::string later = "1\n~1.10\nLigne une. \nLigne deux.\n+\n#1.9\nMajeure.\n";
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.0"), later);
  // The answer holds what comes after the asking version in the list, not what is higher in
  // number: 1.9 stands after 1.10 in versions.txt, so 1.10 is offered 1.9, and 1.9 as the last one
  // gets 0.
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.10"), "1\n#1.9\nMajeure.\n");
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.9"), "0\n");
  EXPECT_EQ(readFile(agents() + "/ConfirmeTelechargement.answers/1.9"), "OK\n");
  EXPECT_EQ(readFile(agents() + "/Bienvenue"), "Bienvenue\n");
  // The local list is the same text with the baseline in front. substr(2) drops the leading "1\n"
  // of the answer so that it is not there twice.
  EXPECT_EQ(readFile(dir.sub("local/liste.txt")), "1\n~1.0\n" + later.substr(2));

  for (const char* version : {"1.0", "1.10", "1.9"}) {
    const std::vector<std::string> lines = linesOf(readFile(agents() + "/URLVersion.answers/" + version));
    // A file list needs its first line, the folder, and at least one part. The assertion stops the
    // test before lines[0] is read from an empty list.
    ASSERT_GE(lines.size(), 2u) << version;
    EXPECT_EQ(lines[0], std::string("pkg/") + version);
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string part = readFile(agents() + "/" + lines[i]);
      // The size is an upper limit, since the last part holds the rest. A package whose length is
      // a multiple of 100 must not end in an empty part, which the next check covers.
      EXPECT_LE(part.size(), 100u);
      EXPECT_FALSE(part.empty());
      joined += part;
    }
    // Local package names have underscores for the dots of the version: 1.10 is looked for as
    // inter1_10.zip.
    std::string fileName = version;
    std::replace(fileName.begin(), fileName.end(), '.', '_');
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both binary packages
    // when they differ.
    EXPECT_TRUE(joined == readFile(dir.sub("local/inter" + fileName + ".zip"))) << version;
  }
  // The application name and its password form one key in the generated http.conf, so a request
  // has to bring the two that belong together.
  EXPECT_NE(readFile(dir.sub("server/nginx/http.conf")).find("\"App:T44\" 1;"), std::string::npos);
}

// The versions are compared number by number. As text, 1.10 would come before 1.2 and 1.9; the
// expected list has it last because 10 is greater than 9. No server is published here, so no
// application name is needed.
TEST_F(Publish, WithoutAListTheVersionsGoInVersionOrder) {
  writeDepot(depot(), {{"1.2", {{"a", "2"}}, "", false, 0, ""},
                       {"1.10", {{"a", "10"}}, "", false, 0, ""},
                       {"1.9", {{"a", "9"}}, "", false, 0, ""}});
  // writeDepot has written a list; without this removal the order of the initializer would decide
  // again.
  std::filesystem::remove(depot() + "/versions.txt");
  ASSERT_EQ(publish({"--local", dir.sub("local")}), 0) << output();
  EXPECT_EQ(readFile(dir.sub("local/liste.txt")), "1\n~1.2\n~1.9\n~1.10\n");
}

// One way to spoil a publication that would otherwise succeed: a file laid over a sound depot,
// extra options, or both. The explanation is a fragment that must occur in the printed line, so
// the rest of the wording may change without touching the table.
struct BadDepot {
  const char* name;
  // An empty file name means that the depot stays sound and the options alone are at fault.
  std::string file, content;  // written below the depot after a sound one
  std::vector<std::string> options;
  const char* explanation;
  int status = 1;  // 1: the depot cannot be published; 2: the command line cannot be used
};

// A refusal is one line with the program's name in front, whether the depot or the command line is
// to blame; a Python traceback would fail the line count. The exit status tells the two apart: 1
// for the depot, 2 for the arguments.
TEST_F(Publish, UnsoundDepotsAndOptionsAreRefusedInOneLine) {
  const std::vector<BadDepot> cases = {
      {"marker in a description", "1.1/description.txt", "Bien.\n#2 corrigé\n", {}, "may not start with"},
      {"name with a blank", "versions.txt", "1.0\n1 1\n", {}, "is not a version name"},
      {"listed folder missing", "versions.txt", "1.0\n1.1\n3.0\n", {}, "no folder"},
      {"listed twice", "versions.txt", "1.0\n1.1\n1.0\n", {}, "listed more than once"},
      {"tree and package", "1.1/package.zip", "PK", {}, "needs either a files/ folder or one ready package"},
      {"kind other than 0 or 1", "1.1/kind", "2\n", {}, "is neither 0 nor 1"},
      {"bad split size", "1.1/split", "ten\n", {}, "is not a size"},
      {"channel that is no word", "1.1/channel", "be/ta\n", {}, "1.1/channel: 'be/ta' is not a channel name"},
      {"channel outside the order", "1.1/channel", "canary\n", {}, "channels not in the order"},
      {"order not from stable on", "channels.txt", "beta\nstable\n", {}, "the first channel must be stable"},
      {"order naming a channel twice", "channels.txt", "stable\nbeta\nbeta\n", {}, "a channel is listed twice"},
      {"baseline of another channel", "1.0/channel", "beta\n", {}, "its channel must be stable"},
      {"user without password", "", "", {"--user", "notes"}, "--user and --password go together", 2},
      {"server without application", "", "", {"--application", ""}, "--server needs --application", 2},
      {"application that cannot travel", "", "", {"--application", "My App"}, "--application: letters", 2},
      {"part size", "", "", {"--part-size", "1.5M"}, "argument --part-size: '1.5M' is not a size", 2},
      {"zero part size", "", "", {"--part-size", "0"}, "argument --part-size: '0' is not a size", 2},
      {"rate", "", "", {"--rate-limit", "fast"}, "argument --rate-limit: 'fast' is not an nginx rate", 2},
      {"listen port", "", "", {"--listen", "127.0.0.1:99999"}, "argument --listen: '127.0.0.1:99999'", 2},
      {"base climbing out", "", "", {"--base", "/a/../b"}, "argument --base: '/a/../b' climbs out", 2},
      {"base naming no folder", "", "", {"--base", "/"}, "argument --base: '/' is not a plain URL path", 2},
      {"list name", "", "", {"--list-name", "a/b"}, "argument --list-name: 'a/b' is not a plain file name", 2},
      {"format", "", "", {"--format", "rar"}, "argument --format: invalid choice: 'rar'", 2},
      {"unknown option", "", "", {"--part-sise", "1K"}, "unrecognized arguments: --part-sise", 2},
      {"password twice",
       "",
       "",
       {"--user", "notes", "--password", "a", "--password-file", "f"},
       "give the password once",
       2},
      {"unreadable password file",
       "",
       "",
       {"--user", "notes", "--password-file", "/nonexistent/pw"},
       "--password-file: cannot read /nonexistent/pw: No such file or directory",
       2},
  };
  for (const BadDepot& bad : cases) {
    // A file from the case before, such as channels.txt, would survive a second writeDepot and
    // cause the refusal expected of the next case for the wrong reason.
    std::filesystem::remove_all(depot());
    writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "Bien.\n", false, 0, ""}});
    // The case's file replaces or adds to what writeDepot made. For the case with a tree and a
    // package, for example, 1.1 already has its files/ folder and package.zip is put beside it.
    if (!bad.file.empty()) writeFile(depot() + "/" + bad.file, bad.content);
    std::vector<std::string> options = {"--server", dir.sub("server"), "--application", "App"};
    // The case's options come after the sound ones, and the later value of a repeated option
    // counts. That is how --application with an empty value takes the place of App and leads to
    // the complaint that --server needs an application.
    options.insert(options.end(), bad.options.begin(), bad.options.end());
    EXPECT_EQ(publish(options), bad.status) << bad.name << ": " << output();
    const std::vector<std::string> lines = linesOf(output());
    // An assertion and not an expectation, because lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1u) << bad.name << ": " << output();
    // rfind with position 0 can match at the start of the line alone, so this is a test for a
    // prefix.
    EXPECT_EQ(lines[0].rfind("ondravel-publish: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(bad.explanation), std::string::npos) << bad.name << ": " << lines[0];
  }
}

// A ready package is published as it is: one that is no archive of its kind would reach every host
// and fail to unpack there, so the publication is refused before anything is written.
struct ReadyPackage {
  const char* name;
  const char* file;  // below the version's folder
  std::string content;
  const char* fault;  // what the one line says after the package's path; nullptr: published
};

// Good and broken packages of three kinds go through the same publication. A good one must arrive
// byte for byte; a broken one must be refused with its path and the reason, and leave neither
// output folder behind.
TEST_F(Publish, AReadyPackageIsPublishedOnlyWhenItIsAnArchiveOfItsKind) {
  const std::string zip = buildZip(dir, {{"a", "1"}});
  std::filesystem::create_directories(dir.sub("tree"));
  writeFile(dir.sub("tree/a"), "1");
  // The archive is made from inside the folder, so its entry is the file a and not tree/a. The
  // target is one level up, outside the folder being packed.
  ASSERT_EQ(run("cd " + shellQuote(dir.sub("tree")) + " && 7z a -t7z -bd -y ../package.7z . > /dev/null"), 0);
  const std::string sevenZip = readFile(dir.sub("package.7z"));
  std::string damaged = sevenZip;
  // In the 7z layout bytes 0 to 5 are the signature, 8 to 11 the CRC and 20 to 27 the size of the
  // end header. Flipping one bit at 20 leaves the signature intact, so the check gets past it and
  // has to notice the CRC.
  damaged[20] ^= 0x01;  // the size of the archive's own header, which the start header's CRC covers
  // The cuts are chosen for where the format keeps its index. Ten bytes off a ZIP reach into the
  // 22-byte record at its end, without which it cannot be opened; one byte off a 7z leaves its
  // start header sound but pointing past the end of the file. The ZIP under two other names shows
  // that the content is judged against the file's extension.
  std::vector<ReadyPackage> cases = {
      {"a ZIP", "package.zip", zip, nullptr},
      {"text named .zip", "package.zip", "PK\x03\x04 no archive", " is not a zip archive (File is not a zip file)"},
      {"a ZIP cut short", "package.zip", zip.substr(0, zip.size() - 10), " is not a zip archive ("},
      {"a 7z archive", "package.7z", sevenZip, nullptr},
      {"a 7z cut short", "package.7z", sevenZip.substr(0, sevenZip.size() - 1),
       " is not a 7z archive (it is cut short)"},
      {"a damaged 7z", "package.7z", damaged, " is not a 7z archive (its start header is damaged)"},
      {"a ZIP named .7z", "package.7z", zip, " is not a 7z archive (no 7z signature)"},
      {"a ZIP named .rar", "package.rar", zip, " is not a rar archive (no RAR 4 or RAR 5 signature)"},
  };
  const std::string fixtures = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar/";
  for (const char* rar : {"rar.rar", "rar5_stored.rar"}) {
    // These fixtures are optional: a file that is not there adds no case and the test still
    // passes. The name may be kept as a pointer because it is a string literal and outlives the
    // loop.
    if (fileExists(fixtures + rar)) cases.push_back({rar, "package.rar", readFile(fixtures + rar), nullptr});
  }
  for (const ReadyPackage& ready : cases) {
    // The output folders go as well, since the refused cases check that they do not exist; the
    // folders of a good case before would make that check fail.
    for (const char* folder : {"depot", "server", "local"}) std::filesystem::remove_all(dir.sub(folder));
    writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
    // A version has either a tree or a ready package. writeDepot made a tree, so it is removed
    // before the package takes its place; otherwise the refusal would be about having both.
    std::filesystem::remove_all(depot() + "/1.1/files");
    writeFile(depot() + "/1.1/" + ready.file, ready.content);
    // With --mode auto the local package is named inter1_1.auto whatever its kind, so one expected
    // name serves for ZIP, 7z and RAR.
    const int status =
        publish({"--server", dir.sub("server"), "--local", dir.sub("local"), "--application", "App", "--mode", "auto"});
    if (!ready.fault) {
      EXPECT_EQ(status, 0) << ready.name << ": " << output();
      EXPECT_TRUE(readFile(dir.sub("local/inter1_1.auto")) == ready.content) << ready.name;
      continue;
    }
    EXPECT_EQ(status, 1) << ready.name << ": " << output();
    // Compared from the start of the output but not to its end. The case of the ZIP cut short
    // stops at the opening bracket and so leaves the reason after it open.
    EXPECT_EQ(output().rfind("ondravel-publish: " + depot() + "/1.1/" + ready.file + ready.fault, 0), 0u)
        << ready.name << ": " << output();
    EXPECT_EQ(linesOf(output()).size(), 1u) << ready.name << ": " << output();
    EXPECT_FALSE(std::filesystem::exists(dir.sub("server"))) << ready.name;
    EXPECT_FALSE(std::filesystem::exists(dir.sub("local"))) << ready.name;
  }
}

// Publishes with an account, lets a real nginx include the generated files and asks it with curl.
// Three layers are told apart by status: 401 for a missing or wrong account, 403 for an
// application and password that do not belong together, 404 for a version without an answer.
TEST_F(Publish, ThePublishedServerAnswersOnlyTheApplicationAndTheAccount) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  if (run("command -v curl > /dev/null") != 0) GTEST_SKIP() << "curl is not installed";
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  NginxServer nginx;
  // The publisher writes html/ and nginx/ below the folder it is given, so it gets the folder
  // above nginx's document root and not the root itself.
  const std::string prefix = std::filesystem::path(nginx.root()).parent_path().string();
  ASSERT_EQ(publish({"--server", prefix, "--application", "App", "--user", "notes", "--password", "secret"}), 0)
      << output();
  // The two files exist once the publication has succeeded, so the order is publish, include,
  // start.
  nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
  nginx.start();
  // Ends at passwd= so that a request can add its own password and version.
  const std::string agent = "/updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=";
  // Ap with T4 is App with T44 cut by one character each: a match on a mere beginning would let it
  // through. The version that climbs out to htpasswd must give 404 and not the file. The greeting
  // and the package parts ask for the account but carry no application.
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
    // Without its fail option curl exits with 0 for a 403 or 404 too, so this assertion is about
    // reaching the server; the status is compared separately. The URLs bring their own quotes
    // because they contain & and ?, which the shell would interpret.
    ASSERT_EQ(run("curl -s -o /dev/null -w '%{http_code}' " + arguments + " > '" + out + "'"), 0) << arguments;
    EXPECT_EQ(readFile(out), std::to_string(expected)) << arguments;
  }
}

// Two applications published under the same base into one nginx, each in a server of its own: each
// server answers its application and refuses the other, also when the names differ only in case
// (nginx's variable names ignore case, and a map of a name already mapped replaces the first).
TEST_F(Publish, TwoApplicationsUnderOneBaseInOneNginxAreEachAnswered) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  if (run("command -v curl > /dev/null") != 0) GTEST_SKIP() << "curl is not installed";
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  // Expectations and not assertions inside: a gtest assertion returns without a value, which a
  // lambda returning a string does not allow.
  const auto status = [&](const std::string& url) {
    const std::string out = dir.sub("curl.out");
    EXPECT_EQ(run("curl -s --max-time 10 -o /dev/null -w '%{http_code}' '" + url + "' > '" + out + "'"), 0) << url;
    return readFile(out);
  };
  // The three pairs are plainly different names, names that differ in case alone, and names with a
  // dot, a hyphen and a digit, which cannot go unchanged into an nginx variable name.
  for (const auto& [first, second] :
       {std::pair<std::string, std::string>{"App", "Other"}, {"App", "app"}, {"SampleApp", "Other.Application-2"}}) {
    NginxServer nginx;
    const std::string prefix = std::filesystem::path(nginx.root()).parent_path().string();
    // The two publications go to folders of their own below one prefix, so the second does not
    // replace the first. The base is left at its default for both, which makes their URL paths the
    // same.
    for (const auto& [folder, application] : {std::pair{"first", first}, {"second", second}}) {
      ASSERT_EQ(publish({"--server", prefix + "/" + folder, "--application", application}), 0) << output();
    }
    const uint16_t secondPort = freeLoopbackPort();
    // Both http.conf files are included at http level, where their maps would collide if their
    // names did. The second application then gets a server block on its own port, while the
    // locations of the first go into the server that NginxServer sets up itself.
    writeFile(prefix + "/both.conf", "include " + prefix + "/first/nginx/http.conf;\ninclude " + prefix +
                                         "/second/nginx/http.conf;\nserver {\n  listen " + loopbackAddress(secondPort) +
                                         ";\n  include " + prefix + "/second/nginx/locations.conf;\n}\n");
    nginx.includeConfiguration(prefix + "/both.conf", prefix + "/first/nginx/locations.conf");
    nginx.start();
    ASSERT_TRUE(waitForListener(secondPort, std::chrono::seconds(10))) << nginx.errorLog();
    // The password is computed from the name by the component's own code, so the test checks that
    // the publisher, written in Python, comes to the same value for these names.
    const auto agent = [](const std::string& application) {
      return "/updates/DetermineVersion?openagent&Langue=FR&nom=" + application +
             "&passwd=" + CPassword::makePassword(application, 256) + "&version=1.0";
    };
    const std::string secondServer = "http://" + loopbackAddress(secondPort);
    EXPECT_EQ(status(nginx.url(agent(first))), "200") << first << " beside " << second;
    // The other application comes with its correct password and is still refused, which shows that
    // the refusal is due to the server asked and not to a bad password.
    EXPECT_EQ(status(nginx.url(agent(second))), "403") << first << " beside " << second;
    EXPECT_EQ(status(secondServer + agent(second)), "200") << second << " beside " << first;
    EXPECT_EQ(status(secondServer + agent(first)), "403") << second << " beside " << first;
  }
}

// The sample server serves the standalone configuration the publisher wrote, on an address of its own.
TEST_F(Publish, TheStandaloneConfigurationOnAnotherAddressIsThePublishedOne) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  ASSERT_EQ(publish({"--server", dir.sub("server"), "--application", "App"}), 0) << output();
  ASSERT_EQ(standalone({dir.sub("server"), "127.0.0.1:8081"}), 0) << readFile(dir.sub("standalone.err"));
  std::string expected = readFile(dir.sub("server/nginx/nginx.conf"));
  // The publication was made without --listen, so this is the default address. The expected text
  // is the published file with this one line changed, which means that any other difference in the
  // standalone output fails the comparison.
  const std::string listen = "    listen 127.0.0.1:8080;\n";
  // Guards the replacement below: std::string::replace throws when it is given npos as its
  // position.
  ASSERT_NE(expected.find(listen), std::string::npos) << expected;
  expected.replace(expected.find(listen), listen.size(), "    listen 127.0.0.1:8081;\n");
  EXPECT_EQ(readFile(dir.sub("standalone.conf")), expected);

  // The depot exists but holds no published server, so the refusal is about its content and not
  // about a missing folder.
  EXPECT_EQ(standalone({dir.sub("depot"), "8081"}), 1);
  EXPECT_EQ(readFile(dir.sub("standalone.err")),
            "ondravel_publish.standalone: " + dir.sub("depot") + " holds no server of ondravel-publish --server\n");
}

// For nginx started by root, the workers run as the owner of the published folder, or as nginx's
// default (nobody) when root owns it: never as root.
TEST_F(Publish, ForRootTheStandaloneConfigurationNamesTheOwnerOfTheFolderAndNeverRoot) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}});
  ASSERT_EQ(publish({"--server", dir.sub("server"), "--application", "App"}), 0) << output();
  ASSERT_EQ(standalone({dir.sub("server"), "127.0.0.1:8081", "--for-root"}), 0) << readFile(dir.sub("standalone.err"));
  const std::string configuration = readFile(dir.sub("standalone.conf"));
  struct stat info;
  ASSERT_EQ(stat(dir.sub("server").c_str(), &info), 0);
  // Which branch runs depends on who runs the tests, since the published folder belongs to that
  // user. For root no user line may appear; for anybody else it must name the folder's owner and
  // group.
  if (info.st_uid == 0) {
    EXPECT_EQ(configuration.find("\nuser "), std::string::npos) << configuration;
  } else {
    // Both functions return pointers to storage of the library, one for users and one for groups,
    // so the second call does not overwrite the result of the first.
    const passwd* owner = getpwuid(info.st_uid);
    const group* ownGroup = getgrgid(info.st_gid);
    ASSERT_TRUE(owner && ownGroup);
    EXPECT_NE(configuration.find("\nuser " + std::string(owner->pw_name) + " " + ownGroup->gr_name + ";\n"),
              std::string::npos)
        << configuration;
  }
  EXPECT_EQ(configuration.find("user root"), std::string::npos) << configuration;
  EXPECT_NE(configuration.find("\n    listen 127.0.0.1:8081;\n"), std::string::npos) << configuration;
}

// Every file below a folder with its content, and every link with its target: what a dry run must
// leave as it was.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  // Keyed by the full path, so comparing two maps finds added, removed and changed entries alike.
  // Times and modes are not recorded.
  std::map<std::string, std::string> entries;
  // A missing folder gives the same empty map as an empty one. A caller that compares two
  // snapshots should first check that the earlier one is not empty.
  if (!fs::exists(folder)) return entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    // Links are asked about first because is_regular_file follows a link and would record the
    // content of its target. The iterator does not descend into linked folders by default, so the
    // served link appears as one entry with its target.
    if (it->is_symlink())
      entries[path] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      entries[path] = readFile(path);
    else
      entries[path] = "folder";
  }
  return entries;
}

// The entries of a ZIP package as unzip lists them.
std::vector<std::string> zipListing(const TempDir& dir, const std::string& package) {
  // The names are sorted after reading, so the expected lists are in alphabetical order whatever
  // the order inside the archive. A folder shows as an entry that ends in a slash.
  const std::string out = dir.sub("unzip.out");
  EXPECT_EQ(run("unzip -Z1 '" + package + "' > '" + out + "'"), 0) << package;
  std::vector<std::string> entries = linesOf(readFile(out));
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The expected numbers come from the build's version macros, so the publisher and the C++ project
// cannot drift apart unnoticed.
TEST_F(Publish, VersionIsTheProjects) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}});
  ASSERT_EQ(publish({"--version"}), 0) << output();
  EXPECT_EQ(output(), "ondravel-publish " + std::to_string(ONDRAVEL_VERSION_MAJOR) + "." +
                          std::to_string(ONDRAVEL_VERSION_MINOR) + "." + std::to_string(ONDRAVEL_VERSION_PATCH) + "\n");
}

// A real publication comes first, so that the dry run has something to compare with. The depot is
// then changed in two ways and the report must name three states: 1.0 unchanged, 1.1 with new
// content, 1.2 new altogether.
TEST_F(Publish, ADryRunSaysWhatWouldBePublishedAndWritesNothing) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  const std::vector<std::string> outputs = {"--server",       dir.sub("server"), "--local",
                                            dir.sub("local"), "--application",   "App"};
  ASSERT_EQ(publish(outputs), 0) << output();
  const auto server = snapshot(dir.sub("server")), local = snapshot(dir.sub("local"));
  // Two empty snapshots would be equal and the comparison after the dry run would prove nothing.
  ASSERT_FALSE(server.empty());
  writeFile(depot() + "/1.1/files/a", "1 bis");
  // Version 1.2 is made in a depot of its own and moved over, which leaves 1.0 and the edited 1.1
  // as they are. The list has to be rewritten by hand afterwards because the moved folder is not
  // in it.
  writeDepot(dir.sub("more"), {{"1.2", {{"a", "2"}}, "", false, 0, ""}});
  std::filesystem::rename(dir.sub("more/1.2"), depot() + "/1.2");
  writeFile(depot() + "/versions.txt", "1.0\n1.1\n1.2\n");

  std::vector<std::string> options = outputs;
  options.push_back("--dry-run");
  ASSERT_EQ(publish(options), 0) << output();
  EXPECT_EQ(snapshot(dir.sub("server")), server);
  EXPECT_EQ(snapshot(dir.sub("local")), local);
  const std::string said = output();
  EXPECT_NE(said.find("dry run: would publish to " + dir.sub("server/html/updates")), std::string::npos) << said;
  EXPECT_NE(said.find("  1.0: "), std::string::npos) << said;
  EXPECT_NE(said.find("(unchanged, same parts): pkg/1.0/1.0.zip.001"), std::string::npos) << said;
  // The path stops after the version folder, unlike those of 1.0 and 1.2: the plain name
  // 1.1.zip.001 is already taken by the parts of the first publication, which a real run would
  // keep.
  EXPECT_NE(said.find("(new parts): pkg/1.1/"), std::string::npos) << said;
  EXPECT_NE(said.find("(new parts): pkg/1.2/1.2.zip.001"), std::string::npos) << said;
  EXPECT_NE(said.find("would write " + dir.sub("local/liste.txt") + " and inter1_0.zip ("), std::string::npos) << said;
  EXPECT_NE(said.find("dry run: nothing written"), std::string::npos) << said;

  // Nor does it create the folders it names.
  options = {"--server", dir.sub("new-server"), "--local", dir.sub("new-local"), "--application", "App", "--dry-run"};
  ASSERT_EQ(publish(options), 0) << output();
  EXPECT_FALSE(std::filesystem::exists(dir.sub("new-server")));
  EXPECT_FALSE(std::filesystem::exists(dir.sub("new-local")));
}

// Readers of the served tree meanwhile (nginx) find the whole of one publication or the whole of the
// next, never a missing or half-written answer; each publication keeps the parts of the one before.
TEST_F(Publish, APublicationIsSwappedInWholeAndKeepsThePreviousParts) {
  // Builds the depot anew with 1.0 unchanged and the given content in 1.1, so that the packages of
  // 1.1 differ from one publication to the next while the version lists stay the same.
  const auto depotWith = [&](const std::string& content) {
    std::filesystem::remove_all(depot());
    writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", content}}, "Ligne.\n", false, 0, ""}});
  };
  const std::vector<std::string> options = {"--server", dir.sub("server"), "--application",
                                            "App",      "--part-size",     "100"};
  depotWith(std::string(300, 'a'));
  ASSERT_EQ(publish(options), 0) << output();
  const std::string served = agents();
  const std::vector<std::string> firstLines = linesOf(readFile(served + "/URLVersion.answers/1.1"));
  ASSERT_GE(firstLines.size(), 2u);
  EXPECT_EQ(firstLines[1], "pkg/1.1/1.1.zip.001");
  const std::string firstPart = readFile(served + "/" + firstLines[1]);

  // These two are shared between the threads and therefore atomic. The list of bad reads is not:
  // the reader thread alone adds to it, and the test looks at it after join.
  std::atomic<bool> done{false};
  std::atomic<size_t> reads{0};
  std::vector<std::string> bad;
  // Does what a web server would do for a host: reads the version list, then the file list, then
  // looks for the parts named there. A swap may fall between the last two steps, and the parts
  // must still be there then, because the new publication carries those of the one before.
  std::thread reader([&] {
    // The limit ends the thread even if done were not set; normally the flag stops it long before.
    for (size_t i = 0; i < 200000 && !done; ++i) {
      const std::string list = readFile(served + "/DetermineVersion.answers/1.0");
      const std::vector<std::string> lines = linesOf(readFile(served + "/URLVersion.answers/1.1"));
      if (list != "1\n~1.1\nLigne.\n") bad.push_back("DetermineVersion: " + list);
      for (size_t line = 1; line < lines.size(); ++line) {
        if (!fileExists(served + "/" + lines[line])) bad.push_back("missing part " + lines[line]);
      }
      if (lines.size() < 2) bad.push_back("URLVersion: " + std::to_string(lines.size()) + " lines");
      ++reads;
    }
  });
  // Inside this loop there are expectations and no assertions: an assertion would leave the test
  // with the thread still running, and destroying a joinable std::thread ends the whole program.
  for (int round = 0; round < 4; ++round) {
    // Length and letter both change, from 300 times b in the first round to 303 times e in the
    // last, so no two rounds have the same package.
    depotWith(std::string(300 + round, static_cast<char>('b' + round)));
    EXPECT_EQ(publish(options), 0) << output();
  }
  done = true;
  reader.join();
  // Without at least one completed read the empty list of bad reads would say nothing.
  EXPECT_GT(reads.load(), 0u);
  // The text after the macro is evaluated on failure alone, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(bad.empty()) << bad.size() << " bad reads, the first: " << bad.front();

  // The last publication serves its own parts and those of the one before; no older ones.
  const std::vector<std::string> last = linesOf(readFile(served + "/URLVersion.answers/1.1"));
  ASSERT_GE(last.size(), 2u);
  size_t partsOf11 = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(served + "/pkg/1.1")) {
    if (!entry.is_regular_file()) continue;
    ++partsOf11;
    // The first publication is several rounds old by now, so its part must be gone.
    EXPECT_FALSE(readFile(entry.path().string()) == firstPart) << entry.path();
  }
  // last.size() - 1 leaves out the folder line and gives the number of parts of the current
  // package. Twice that number holds because the previous package, 302 equal letters against 303,
  // is split into as many parts.
  EXPECT_EQ(partsOf11, 2 * (last.size() - 1));
  size_t publications = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.sub("server/publications")))
    publications += entry.is_directory();
  EXPECT_EQ(publications, 2u);
  // The served path is a link to one of the folders below publications, so changing the link
  // switches all answers at once.
  EXPECT_TRUE(std::filesystem::is_symlink(served));
}

// The depot has one change of each sort. From 1.0 to 1.1 the file a changes, new/n is added and
// old.txt goes; from 1.1 to 1.2 only the executable bit of b changes, which the star at the end of
// its name stands for.
TEST_F(Publish, ChangedOnlyPacksWhatDiffersFromTheVersionBefore) {
  writeDepot(depot(), {{"1.0", {{"a", "a0"}, {"b", "b"}, {"sub/c", "c"}, {"old.txt", "old"}}, "", false, 0, ""},
                       {"1.1", {{"a", "a1"}, {"b", "b"}, {"sub/c", "c"}, {"new/n", "n"}}, "", false, 0, ""},
                       {"1.2", {{"a", "a1"}, {"b*", "b"}, {"sub/c", "c"}, {"new/n", "n"}}, "", false, 0, ""}});
  ASSERT_EQ(
      publish({"--local", dir.sub("local"), "--server", dir.sub("server"), "--application", "App", "--changed-only"}),
      0)
      << output();
  // The baseline has no version before it to compare with, so its package is whole although
  // --changed-only is given.
  EXPECT_EQ(zipListing(dir, dir.sub("local/inter1_0.zip")),
            (std::vector<std::string>{"a", "b", "old.txt", "sub/", "sub/c"}));
  EXPECT_EQ(zipListing(dir, dir.sub("local/inter1_1.zip")), (std::vector<std::string>{"a", "new/", "new/n"}));
  // A mode of its own makes a file differ.
  EXPECT_EQ(zipListing(dir, dir.sub("local/inter1_2.zip")), (std::vector<std::string>{"b"}));
  // The server's parts are the same package.
  const std::vector<std::string> lines = linesOf(readFile(agents() + "/URLVersion.answers/1.1"));
  // No part size was given, so the package is in one part and the list has two lines: the folder
  // and that part.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(readFile(agents() + "/" + lines[1]) == readFile(dir.sub("local/inter1_1.zip")));
  const std::string said = output();
  EXPECT_NE(said.find("1.1: --changed-only leaves out 2 files unchanged since 1.0: b, sub/c\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find("1.2: --changed-only leaves out 3 files unchanged since 1.1: a, new/n, sub/c\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("1.1: removed since 1.0, the index lists them and hosts remove them: old.txt\n"),
            std::string::npos)
      << said;

  // What a host at 1.0 stages on its way to 1.2: the changes of both versions, laid one over the other.
  const std::string runDir = dir.sub("run");
  // The host starts at 1.0 with an empty target and takes its packages from the local folder just
  // published. The trailing slash of LOCAL_DIR is part of the setting.
  std::filesystem::create_directories(runDir);
  writeFile(runDir + "/Ondravel.ini",
            "[Config]\nEXTRACT=work\nCIBLE=target\nFLAG_FILE=work/flag\nEXTRACT_MODE=zip\n"
            "LOCAL_DIR=" +
                dir.sub("local/") +
                "\nLOCAL_FILENAME=liste.txt\n[Communication]\nNUMERO_VERSION=1.0\n"
                "NOM_APPLICATION=App\nPING_HOST=127.0.0.1:9\n");
  const HostResult update = runHost(runDir, {"update", "--to", "1.2"});
  ASSERT_EQ(update.status, 0) << update.out << update.err;
  // The content of a comes from the package of 1.1 and the executable b from that of 1.2, so both
  // were unpacked, in that order. sub/c was in neither and must be absent, which shows that the
  // baseline's package was not used.
  EXPECT_EQ(readFile(runDir + "/target/a"), "a1");
  EXPECT_EQ(readFile(runDir + "/target/new/n"), "n");
  EXPECT_TRUE(isExecutable(runDir + "/target/b"));
  EXPECT_FALSE(fileExists(runDir + "/target/sub/c"));
  // And what the host removes from its own tree before it lays the changes over it.
  EXPECT_EQ(readFile(runDir + "/target/" + kStagedRecord),
            "ondravel-staged 1\nversion 1.2\nform changes\nremove old.txt\n");
}

// Each channel's chain packed against its own previous versions: the stable 1.1 against 1.0 for the
// stable hosts, against 1.1-beta1 for the beta and dev hosts; each chain's newest packed whole, for
// the hosts that come to it from another chain.
TEST_F(Publish, ChangedOnlyPacksEachChainAgainstItsOwnPreviousVersions) {
  writeDepot(depot(), {{"1.0", {{"a", "a0"}, {"b", "b0"}, {"c", "c0"}}, "", false, 0, ""},
                       {"1.1-beta1", {{"a", "a1"}, {"b", "b0"}, {"c", "c0"}}, "", false, 0, ""},
                       {"1.1", {{"a", "a1"}, {"b", "b1"}, {"c", "c0"}}, "", false, 0, ""},
                       {"1.2", {{"a", "a1"}, {"b", "b1"}, {"c", "c1"}}, "", false, 0, ""},
                       {"1.3-beta1", {{"a", "a2"}, {"b", "b1"}, {"c", "c1"}}, "", false, 0, ""}});
  // A version without a channel file belongs to stable, so the two betas alone need one.
  for (const char* beta : {"1.1-beta1", "1.3-beta1"}) writeFile(depot() + "/" + beta + "/channel", "beta\n");
  ASSERT_EQ(
      publish({"--local", dir.sub("local"), "--server", dir.sub("server"), "--application", "App", "--changed-only"}),
      0)
      << output();
  // The package a file list names: its part's entries, and whether the part is the channel's own.
  const auto listed = [&](const std::string& answer) {
    const std::vector<std::string> lines = linesOf(readFile(agents() + "/URLVersion.answers/" + answer));
    EXPECT_EQ(lines.size(), 2u) << answer;
    return lines.size() == 2 ? std::make_pair(zipListing(dir, agents() + "/" + lines[1]), lines[1])
                             : std::make_pair(std::vector<std::string>{}, std::string());
  };
  using Names = std::vector<std::string>;
  // An answer without a prefix is for the stable chain. The part lies in a _beta folder where the
  // version has a second package for that chain, as with 1.1 and 1.2. The dev chain has the same
  // predecessor for 1.1 as beta and therefore names the same part.
  const struct {
    const char* answer;
    Names entries;
    const char* part;
  } cases[] = {
      {"1.1", {"a", "b"}, "pkg/1.1/1.1.zip.001"},
      {"1.2", {"a", "b", "c"}, "pkg/1.2/1.2.zip.001"},
      {"_beta/1.1-beta1", {"a"}, "pkg/1.1-beta1/1.1-beta1.zip.001"},
      {"_beta/1.1", {"b"}, "pkg/1.1/_beta/1.1.zip.001"},
      {"_beta/1.2", {"c"}, "pkg/1.2/_beta/1.2.zip.001"},
      {"_beta/1.3-beta1", {"a", "b", "c"}, "pkg/1.3-beta1/1.3-beta1.zip.001"},
      {"_dev/1.1", {"b"}, "pkg/1.1/_beta/1.1.zip.001"},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.answer), std::make_pair(c.entries, std::string(c.part))) << c.answer;

  // A host that comes from outside the chain is offered the newest version alone: one at 1.1-beta1
  // that asks for stable gets 1.2 and not 1.1, because the package of 1.1 holds changes since 1.0
  // and that of 1.2 is whole. For the same reason 1.3-beta1 is led back to 1.2.
  const struct {
    const char* answer;
    const char* list;
  } lists[] = {
      {"1.0", "1\n~1.1\n~1.2\n"},
      {"1.1", "1\n~1.2\n"},
      {"1.1-beta1", "1\n~1.2\n"},
      {"1.3-beta1", "1\n~1.2\n"},
      {"_beta/1.0", "1\n~1.1-beta1\n~1.1\n~1.2\n~1.3-beta1\n"},
      {"_beta/1.2", "1\n~1.3-beta1\n"},
      {"_beta/1.3-beta1", "0\n"},
  };
  for (const auto& l : lists)
    EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/" + l.answer), l.list) << l.answer;
  // An answer file exists for versions of the depot. A beta that was never in it has none.
  EXPECT_FALSE(fileExists(agents() + "/DetermineVersion.answers/_beta/1.1-beta2"));
  EXPECT_EQ(readFile(dir.sub("local/liste.txt")), "1\n~1.0\n~1.1\n~1.2\n") << "a local source: the stable chain";

  // The stable index has neither chain nor channel lines; versions of other chains appear there as
  // foreign. The beta index is the reverse: it names its chain, marks the versions that are beta,
  // and has nothing foreign because it contains the whole depot.
  const std::string stable = readFile(agents() + "/IndexVersion");
  EXPECT_EQ(stable.find("chain "), std::string::npos) << stable;
  EXPECT_EQ(stable.find("channel "), std::string::npos) << stable;
  EXPECT_NE(stable.find("\nforeign 1.1-beta1 7 "), std::string::npos) << stable;
  const std::string beta = readFile(agents() + "/IndexVersion.answers/_beta");
  EXPECT_NE(beta.find("\nchain stable beta\nversion 1.0 0 0 whole\n"), std::string::npos) << beta;
  EXPECT_NE(beta.find("\nversion 1.1-beta1 0 0 changes\nchannel beta\n"), std::string::npos) << beta;
  // Each chain's index gives the form of its own package of a version.
  EXPECT_NE(stable.find("\nversion 1.2 0 0 whole\n"), std::string::npos) << stable;
  EXPECT_NE(beta.find("\nversion 1.2 0 0 changes\n"), std::string::npos) << beta;
  EXPECT_NE(beta.find("\nversion 1.3-beta1 0 0 whole\nchannel beta\n"), std::string::npos) << beta;
  EXPECT_EQ(beta.find("foreign "), std::string::npos) << beta;
  EXPECT_NE(readFile(agents() + "/IndexVersion.answers/_dev").find("\nchain stable beta dev\n"), std::string::npos);
  // The generated nginx map turns the channel name of a request into the folder prefix that the
  // answers above have.
  EXPECT_NE(readFile(dir.sub("server/nginx/http.conf")).find("  \"beta\" \"_beta/\";\n"), std::string::npos);
}

// DEPOT/channels.txt orders channels of the publisher's own names; the default order's are gone.
TEST_F(Publish, ChannelsTxtGivesTheChannelsAndTheirOrder) {
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  writeFile(depot() + "/channels.txt", "stable  # the most stable first\ncanary\n");
  writeFile(depot() + "/1.1/channel", "canary\n");
  ASSERT_EQ(publish({"--server", dir.sub("server"), "--application", "App"}), 0) << output();
  EXPECT_NE(readFile(agents() + "/IndexVersion.answers/_canary").find("\nchain stable canary\n"), std::string::npos);
  EXPECT_FALSE(fileExists(agents() + "/IndexVersion.answers/_beta"));
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/_canary/1.0"), "1\n~1.1\n");
  EXPECT_EQ(readFile(agents() + "/DetermineVersion.answers/1.0"), "0\n") << "a stable chain of the baseline alone";
}

// Two publications into the same nginx, the password once from a file and once from the
// environment. After each one the password in force must open the server and the other must not.
TEST_F(Publish, ThePasswordCanComeFromAFileOrTheEnvironment) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  if (run("command -v curl > /dev/null") != 0) GTEST_SKIP() << "curl is not installed";
  writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  NginxServer nginx;
  const std::string prefix = std::filesystem::path(nginx.root()).parent_path().string();
  const std::vector<std::string> account = {"--server", prefix, "--application", "App", "--user", "notes"};
  const auto status = [&](const std::string& credentials) {
    const std::string out = dir.sub("curl.out");
    EXPECT_EQ(run("curl -s -o /dev/null -w '%{http_code}' -u '" + credentials + "' '" +
                  nginx.url("/updates/Bienvenue?OpenAgent&Langue=FR") + "' > '" + out + "'"),
              0);
    return readFile(out);
  };
  // The line break at the end of the file is not part of the password: curl sends the text without
  // it and must be let in.
  writeFile(dir.sub("password"), "from-a-file\n");
  std::vector<std::string> options = account;
  options.insert(options.end(), {"--password-file", dir.sub("password")});
  ASSERT_EQ(publish(options), 0) << output();
  nginx.includeConfiguration(prefix + "/nginx/http.conf", prefix + "/nginx/locations.conf");
  nginx.start();
  EXPECT_EQ(status("notes:from-a-file"), "200");
  EXPECT_EQ(status("notes:from-the-environment"), "401");

  // The publisher is a child process and inherits this variable from the test program.
  ASSERT_EQ(setenv("ONDRAVEL_PUBLISH_PASSWORD", "from-the-environment", 1), 0);
  const int published = publish(account);
  // Removed before the result is checked. An assertion that failed first would leave the variable
  // set for later tests in the same process.
  unsetenv("ONDRAVEL_PUBLISH_PASSWORD");
  ASSERT_EQ(published, 0) << output();
  // nginx was not restarted after the second publication. It reads the password file for each
  // request, so the new password holds at once and the old one is refused.
  EXPECT_EQ(status("notes:from-the-environment"), "200");
  EXPECT_EQ(status("notes:from-a-file"), "401");
}

// The local source and its packages through the host, in both formats: trees keep their
// executable bits, and a long description comes back whole.
class PublishFormat : public Publish, public ::testing::WithParamInterface<std::string> {};

TEST_P(PublishFormat, LocalPackagesAreStagedByTheComponent) {
  const std::string format = GetParam();
  std::string description;
  // The forty words come to 230 characters, ten of five and thirty of six. With the 300 times z
  // and the five characters after them the description has 535.
  for (int i = 0; i < 40; ++i) description += "mot" + std::to_string(i) + " ";
  // A run of 300 letters does not fit into a line of at most 254, so the publisher cannot break at
  // blanks alone and has to split within a word.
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
  // The description must come back joined, with the line breaks of the list gone. At 535
  // characters it is shorter than the 1023 taken here, so the whole text is compared.
  EXPECT_NE(versions.out.find(description.substr(0, 1023) + "\n"), std::string::npos) << versions.out;
  const HostResult update = runHost(runDir, {"update", "--to", "1.1"});
  ASSERT_EQ(update.status, 0) << update.out << update.err;
  EXPECT_EQ(readFile(runDir + "/target/a"), "1");
  EXPECT_EQ(readFile(runDir + "/target/bin/run.sh"), "#!/bin/sh\n");
  // The star in the depot's name bin/run.sh* set the bit; here it must have survived packing and
  // unpacking, in 7z as well as in ZIP.
  EXPECT_TRUE(isExecutable(runDir + "/target/bin/run.sh"));
}

INSTANTIATE_TEST_SUITE_P(Formats, PublishFormat, ::testing::Values("zip", "7z"));

// Started by root, nginx runs its workers as nobody unless its configuration names a user: the
// standalone nginx.conf names the owner of the published folder, so that a folder private to that
// owner is served. The owner is an unprivileged account other than nobody.
class StandaloneNginx : public Publish {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests may rely on root rights, nginx,
  // curl and a filled owner.
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: only a master started by root runs its workers as another user, and "
                      "only root gives the published folder to another user";
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    if (run("command -v curl > /dev/null") != 0) GTEST_SKIP() << "curl is not installed";
    for (const char* name : {"www-data", "daemon"}) {
      // getpwnam returns storage that a later call may overwrite, so name and ids are copied at
      // once. The first of the two accounts that exists is taken.
      if (const passwd* account = getpwnam(name)) {
        owner = {account->pw_name, account->pw_uid, account->pw_gid};
        break;
      }
    }
    if (owner.name.empty()) GTEST_SKIP() << "no unprivileged account www-data or daemon";
    const group* ownGroup = getgrgid(owner.gid);
    ASSERT_NE(ownGroup, nullptr);
    groupName = ownGroup->gr_name;
    writeDepot(depot(), {{"1.0", {{"a", "0"}}, "", false, 0, ""}, {"1.1", {{"a", "1"}}, "", false, 0, ""}});
  }

  // nginx started by root on a configuration, in the foreground, its pid file and logs below prefix.
  void start(ChildProcess& nginx, const std::string& configuration, const std::string& prefix, uint16_t port) {
    std::filesystem::create_directories(prefix);
    nginx.start({NginxServer::kProgram, "-p", prefix + "/", "-e", prefix + "/error.log", "-c", configuration, "-g",
                 "daemon off;"},
                prefix + "/nginx.out");
    ASSERT_TRUE(waitForListener(port, std::chrono::seconds(10))) << readFile(prefix + "/nginx.out");
  }

  // curl's status for a path of the server on port; the body goes to the file body.
  std::string status(uint16_t port, const std::string& path) {
    // The result of curl is not checked here: if no answer comes, it writes 000 as the status and
    // the caller's comparison fails on that.
    run("curl -s --max-time 10 -o " + dir.sub("body") + " -w '%{http_code}' 'http://" + loopbackAddress(port) + path +
        "' > " + dir.sub("status"));
    return readFile(dir.sub("status"));
  }

  // An empty name means that no suitable account was found; the zero ids are root's and must not
  // be used before the name is set.
  struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
  } owner;
  std::string groupName;
};

TEST_F(StandaloneNginx, ServesAFolderPrivateToItsOwnerThroughWorkersRunningAsTheOwner) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);  // the test's folder lets others through to the published one
  const std::string server = dir.sub("server");
  // The folder is made, given to the owner and closed to others before the publisher runs, because
  // the user line is derived from the owner the publisher finds.
  std::filesystem::create_directories(server);
  ASSERT_EQ(chown(server.c_str(), owner.uid, owner.gid), 0);
  ASSERT_EQ(chmod(server.c_str(), 0700), 0);
  const uint16_t port = freeLoopbackPort();
  ASSERT_EQ(publish({"--server", server, "--application", "App", "--listen", loopbackAddress(port)}), 0) << output();
  // A warning would mean that the publisher expects its own configuration not to work for this
  // folder.
  EXPECT_EQ(output().find("warning"), std::string::npos) << output();
  const std::string configuration = readFile(server + "/nginx/nginx.conf");
  const std::string userLine = "\nuser " + owner.name + " " + groupName + ";\n";
  ASSERT_NE(configuration.find(userLine), std::string::npos) << configuration;
  struct stat info;
  ASSERT_EQ(stat(server.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);  // the publication left the folder private

  const std::string agent = "/updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.0";
  const std::string part = "/updates/pkg/1.1/1.1.zip.001";
  {
    // The first nginx lives in a block of its own, so its process object is gone before the second
    // one starts.
    ChildProcess nginx;
    start(nginx, server + "/nginx/nginx.conf", dir.sub("prefix"), port);
    EXPECT_EQ(status(port, agent), "200") << readFile(dir.sub("prefix/error.log"));
    EXPECT_EQ(readFile(dir.sub("body")), "1\n~1.1\n");
    EXPECT_EQ(status(port, part), "200") << readFile(dir.sub("prefix/error.log"));
    EXPECT_TRUE(readFile(dir.sub("body")) == readFile(server + "/html/updates/pkg/1.1/1.1.zip.001"));
  }

  // The same configuration without the line, on another port: the workers, nobody, are kept out.
  std::string without = configuration;
  // The search text begins with the line break of the line before. Leaving out that first
  // character removes exactly the user line and keeps its neighbours on lines of their own.
  without.erase(without.find(userLine) + 1, userLine.size() - 1);
  const uint16_t otherPort = freeLoopbackPort();
  const std::string listen = "listen " + loopbackAddress(port) + ";";
  ASSERT_NE(without.find(listen), std::string::npos) << without;
  without.replace(without.find(listen), listen.size(), "listen " + loopbackAddress(otherPort) + ";");
  writeFile(dir.sub("without.conf"), without);
  ChildProcess nginx;
  start(nginx, dir.sub("without.conf"), dir.sub("prefix-without"), otherPort);
  // The package part is a plain file and gives 403. For the version request the test asks no more
  // than that it does not succeed.
  EXPECT_EQ(status(otherPort, part), "403");
  EXPECT_NE(status(otherPort, agent), "200");
  // Ties the failure to the permissions of the folder, so that another mistake in the altered
  // configuration cannot pass for the expected result.
  EXPECT_NE(readFile(dir.sub("prefix-without/error.log")).find("(13: Permission denied)"), std::string::npos)
      << readFile(dir.sub("prefix-without/error.log"));
}

// The effective user ids of the processes a process started (nginx's workers, for its master).
std::vector<uid_t> childUsers(pid_t parent) {
  std::vector<uid_t> users;
  const std::string process = std::to_string(parent);
  std::istringstream children(readFile("/proc/" + process + "/task/" + process + "/children"));
  for (pid_t child; children >> child;) {
    std::istringstream status(readFile("/proc/" + std::to_string(child) + "/status"));
    for (std::string line; std::getline(status, line);) {
      uid_t real = 0, effective = 0;
      // The line starts with the four characters Uid: and continues with the real and then the
      // effective id. The second decides what the process may do.
      if (line.rfind("Uid:", 0) == 0 && std::istringstream(line.substr(4)) >> real >> effective)
        users.push_back(effective);
    }
  }
  return users;
}

// The sample server started by root on a folder of root's: its workers answer, and none runs as root.
TEST_F(StandaloneNginx, TheSampleServersWorkersDoNotRunAsRoot) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);  // nobody passes through to the published folder
  const std::string server = dir.sub("server");
  ASSERT_EQ(publish({"--server", server, "--application", "App"}), 0) << output();
  const uint16_t port = freeLoopbackPort();
  ASSERT_EQ(standalone({server, loopbackAddress(port)}), 0) << readFile(dir.sub("standalone.err"));
  ChildProcess nginx;
  std::filesystem::create_directories(dir.sub("prefix"));
  ASSERT_EQ(chmod(dir.sub("prefix").c_str(), 0711), 0);
  start(nginx, dir.sub("standalone.conf"), dir.sub("prefix"), port);
  // An answer comes from a worker: by then the master has started them.
  EXPECT_EQ(status(port, "/updates/DetermineVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.0"), "200")
      << readFile(dir.sub("prefix/error.log"));
  const std::vector<uid_t> workers = childUsers(nginx.pid());
  // An empty list would let the loop below pass without having looked at a worker.
  ASSERT_FALSE(workers.empty());
  for (uid_t worker : workers) EXPECT_NE(worker, 0u);
}

// A folder private to root cannot be served by unprivileged workers: the publisher says what to
// change in one line and names no user.
TEST_F(StandaloneNginx, AFolderPrivateToRootIsNamedWithWhatToChange) {
  const std::string server = dir.sub("server");
  ASSERT_EQ(publish({"--server", server, "--application", "App"}), 0) << output();
  const std::vector<std::string> lines = linesOf(output());
  // Two lines: the warning and the usual report of the publication. The assertion keeps lines[0]
  // valid.
  ASSERT_EQ(lines.size(), 2u) << output();
  EXPECT_EQ(lines[0],
            "ondravel-publish: warning: the standalone nginx.conf: nginx's workers run as nobody, who cannot "
            "enter " +
                dir.path() + " (mode 0700): let them in (chmod o+x) or give " + server +
                " to an unprivileged user (chown) and publish again");
  EXPECT_EQ(readFile(server + "/nginx/nginx.conf").find("\nuser "), std::string::npos);
}

}  // namespace

namespace {

using namespace testsupport;

// Publishes with an encrypted minisign key made for the test and checks the signatures with
// minisign itself, not with the project's own code. It is independent of the Publish fixture, so
// it has its own publish().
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
  // Publishes to the server and the local folder in one run and always with the key, so a test
  // that wants an unsigned publication calls runPublisher directly. Further options go at the end.
  int publish(const std::string& passwordFile, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {
        dir.sub("depot"), "--server", dir.sub("server"), "--local",          dir.sub("local"),
        "--application",  "App",      "--sign-key",      dir.sub("key.sec"), "--sign-password-file",
        passwordFile};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runPublisher(arguments, dir.sub("publish.out"));
  }
  std::string served() const { return dir.sub("server/html/updates"); }
  // minisign's verdict on the package the server serves for a version (its parts joined) under the
  // signature the server answers for it.
  int verifyServed(const std::string& version) {
    const std::vector<std::string> lines = linesOf(readFile(served() + "/URLVersion.answers/" + version));
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) joined += readFile(served() + "/" + lines[i]);
    writeFile(dir.sub("joined"), joined);
    return run("minisign -V -q -p '" + dir.sub("key.pub") + "' -m '" + dir.sub("joined") + "' -x '" + served() +
               "/SignatureVersion.answers/" + version + "'");
  }
  TempDir dir;
};

// One signature serves both outputs, so the two files must be equal byte for byte. Its trusted
// comment, which minisign signs along with the package, ties it to the application, the version
// and the version before.
TEST_F(SignedPublish, AnEncryptedKeySignsEveryOfferedPackageForTheServerAndTheLocalSource) {
  writeFile(dir.sub("password"), "secret\n");
  ASSERT_EQ(publish(dir.sub("password")), 0) << readFile(dir.sub("publish.out"));
  const std::string signature = readFile(dir.sub("local/inter1_1.zip.minisig"));
  EXPECT_EQ(readFile(dir.sub("server/html/updates/SignatureVersion.answers/1.1")), signature);
  EXPECT_NE(signature.find("\ntrusted comment: application=App version=1.1 previous=1.0\n"), std::string::npos)
      << signature;
  // The baseline is offered to nobody: it has no signature, so that every signature names a predecessor.
  EXPECT_FALSE(fileExists(dir.sub("local/inter1_0.zip.minisig")));
  EXPECT_FALSE(fileExists(dir.sub("server/html/updates/SignatureVersion.answers/1.0")));
  // No signature file is named here: minisign looks for the package's name with .minisig added,
  // which is how the local folder keeps it.
  EXPECT_EQ(run("minisign -V -q -p '" + dir.sub("key.pub") + "' -m '" + dir.sub("local/inter1_1.zip") + "'"), 0);
  EXPECT_NE(readFile(dir.sub("server/nginx/locations.conf")).find("SignatureVersion"), std::string::npos);
}

// A dry run never calls minisign (a wrong password goes unnoticed) and writes nothing; a
// --changed-only package is signed as published; republished unchanged, it keeps a signature that
// holds for the parts served, which are the same.
TEST_F(SignedPublish, WhatIsServedVerifiesAcrossPublicationsAndADryRunSignsNothing) {
  // With this password signing would fail, as the last test shows. That the dry run succeeds is
  // therefore the proof that it does not try.
  writeFile(dir.sub("wrong"), "wrong\n");
  ASSERT_EQ(publish(dir.sub("wrong"), {"--dry-run"}), 0) << readFile(dir.sub("publish.out"));
  EXPECT_NE(readFile(dir.sub("publish.out")).find("would be signed with " + dir.sub("key.sec")), std::string::npos)
      << readFile(dir.sub("publish.out"));
  EXPECT_FALSE(std::filesystem::exists(dir.sub("server")));
  EXPECT_FALSE(std::filesystem::exists(dir.sub("local")));

  writeFile(dir.sub("password"), "secret\n");
  // The same 4096 bytes in both versions give --changed-only something to leave out of 1.1. The
  // signature must then hold for the reduced package.
  writeFile(dir.sub("depot/1.0/files/same.bin"), std::string(4096, 's'));
  writeFile(dir.sub("depot/1.1/files/same.bin"), std::string(4096, 's'));
  const std::vector<std::string> options = {"--changed-only", "--part-size", "100"};
  ASSERT_EQ(publish(dir.sub("password"), options), 0) << readFile(dir.sub("publish.out"));
  EXPECT_NE(readFile(dir.sub("publish.out")).find("leaves out 1 files unchanged since 1.0: same.bin"),
            std::string::npos)
      << readFile(dir.sub("publish.out"));
  // Resolves the served link to the folder of this publication. After the second run the target
  // must be another one, which shows that a new publication was made although nothing had changed.
  const std::string first = std::filesystem::canonical(served()).string();
  EXPECT_EQ(verifyServed("1.1"), 0);
  EXPECT_FALSE(fileExists(served() + "/SignatureVersion.answers/1.0"));  // the baseline is not signed

  ASSERT_EQ(publish(dir.sub("password"), options), 0) << readFile(dir.sub("publish.out"));
  EXPECT_NE(std::filesystem::canonical(served()).string(), first);
  EXPECT_EQ(verifyServed("1.1"), 0);
  EXPECT_FALSE(fileExists(served() + "/SignatureVersion.answers/1.0"));
  EXPECT_EQ(run("minisign -V -q -p '" + dir.sub("key.pub") + "' -m '" + dir.sub("local/inter1_1.zip") + "'"), 0);

  // Published unsigned, the server has no signature to answer and the local source keeps none.
  ASSERT_EQ(runPublisher(
                {dir.sub("depot"), "--server", dir.sub("server"), "--local", dir.sub("local"), "--application", "App"},
                dir.sub("publish.out")),
            0)
      << readFile(dir.sub("publish.out"));
  EXPECT_FALSE(std::filesystem::exists(served() + "/SignatureVersion.answers"));
  EXPECT_FALSE(fileExists(dir.sub("local/inter1_1.zip.minisig")));
}

// A ready package that is no archive is refused before minisign signs it.
TEST_F(SignedPublish, AReadyPackageThatIsNoArchiveIsNotSigned) {
  std::filesystem::remove_all(dir.sub("depot/1.1/files"));
  writeFile(dir.sub("depot/1.1/package.zip"), "PK\x03\x04 no archive");
  writeFile(dir.sub("password"), "secret\n");
  // The password is the right one, so the refusal can only come from the package. The local folder
  // and the server must not exist afterwards either.
  EXPECT_EQ(publish(dir.sub("password")), 1);
  const std::vector<std::string> lines = linesOf(readFile(dir.sub("publish.out")));
  ASSERT_EQ(lines.size(), 1u) << readFile(dir.sub("publish.out"));
  EXPECT_EQ(lines[0],
            "ondravel-publish: " + dir.sub("depot/1.1/package.zip") + " is not a zip archive (File is not a zip file)");
  EXPECT_FALSE(std::filesystem::exists(dir.sub("local")));
  EXPECT_FALSE(std::filesystem::exists(dir.sub("server")));
}

// A failure inside minisign is turned into one line of the publisher's own and status 1. No
// signature file may be left in the local folder that looks as if the signing had worked.
TEST_F(SignedPublish, AWrongPasswordFailsWithOneLine) {
  writeFile(dir.sub("password"), "wrong\n");
  EXPECT_EQ(publish(dir.sub("password")), 1);
  const std::vector<std::string> lines = linesOf(readFile(dir.sub("publish.out")));
  ASSERT_EQ(lines.size(), 1u) << readFile(dir.sub("publish.out"));
  EXPECT_NE(lines[0].find("ondravel-publish: minisign could not sign"), std::string::npos) << lines[0];
  EXPECT_FALSE(fileExists(dir.sub("local/inter1_1.zip.minisig")));
}

}  // namespace

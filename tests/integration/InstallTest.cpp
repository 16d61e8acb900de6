// The component as a host application's developer gets it: installed into a prefix by
// `cmake --install`, built against with pkg-config or with its CMake package, and built as a
// subproject of another CMake project.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::TempDir;
using testsupport::writeFile;

const std::string kSource = ONDRAVEL_SOURCE_DIR;
const std::string kMajor = std::to_string(ONDRAVEL_VERSION_MAJOR);
const std::string kVersion =
    kMajor + "." + std::to_string(ONDRAVEL_VERSION_MINOR) + "." + std::to_string(ONDRAVEL_VERSION_PATCH);

// The prefix the test build installs into, and what it holds.
class InstalledComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(ONDRAVEL_CMAKE " --install " + shellQuote(ONDRAVEL_BINARY_DIR) + " --prefix " + shellQuote(prefix()) +
                  " > " + shellQuote(temp.sub("install.out")) + " 2>&1"),
              0)
        << readFile(temp.sub("install.out"));
  }
  std::string prefix() const { return temp.sub("prefix"); }
  // Builds a host with the command in the build directory; the command's status, its output in
  // build.out.
  int buildHost(const std::string& command, const std::string& build) {
    return run("mkdir -p " + shellQuote(build) + " && cd " + shellQuote(build) + " && " + command + " > " +
               shellQuote(temp.sub("build.out")) + " 2>&1");
  }
  // The run directory of a sample host: that Ondravel.ini and the sample publisher's public key.
  int prepareRun(const std::string& runDir, const std::string& ini) {
    std::filesystem::create_directories(runDir);
    writeFile(runDir + "/Ondravel.ini", ini);
    return run("cp -r " + shellQuote(ONDRAVEL_BINARY_DIR "/examples/key") + " " + shellQuote(runDir + "/key"));
  }
  std::string libdir() const { return prefix() + "/" ONDRAVEL_INSTALL_LIBDIR; }
  std::string pkgConfig() const { return "PKG_CONFIG_PATH=" + shellQuote(libdir() + "/pkgconfig") + " pkg-config"; }

  // Runs a command in the directory, confined to the test's directory (tests/support/guard): the
  // component empties its target there. Its exit status; its output in `output`.
  int runConfined(const std::string& directory, const std::string& command) {
    writeFile(temp.sub("guard.log"), "");
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") + std::string(":") : "";
    const int status = run("cd " + shellQuote(directory) + " && LD_PRELOAD=" ONDRAVEL_GUARD_PRELOAD +
                           " ONDRAVEL_GUARD_ROOT=" + shellQuote(temp.path()) +
                           " ONDRAVEL_GUARD_LOG=" + shellQuote(temp.sub("guard.log")) +
                           " ASAN_OPTIONS=" + shellQuote(asan + "verify_asan_link_order=0") + " " + command + " > " +
                           shellQuote(temp.sub("run.out")) + " 2>&1");
    output = readFile(temp.sub("run.out"));
    EXPECT_EQ(readFile(temp.sub("guard.log")), "");
    return status;
  }

  TempDir temp;
  std::string output;
};

TEST_F(InstalledComponent, HoldsTheVersionedLibraryItsHeaderItsLoggerSettingsAndBothPackageFiles) {
  const std::string library = libdir() + "/libondravel.so." + kVersion;
  ASSERT_EQ(run("readelf -d " + shellQuote(library) + " > " + shellQuote(temp.sub("dynamic")) + " 2>&1"), 0);
  EXPECT_NE(readFile(temp.sub("dynamic")).find("(SONAME)             Library soname: [libondravel.so." + kMajor + "]"),
            std::string::npos)
      << readFile(temp.sub("dynamic"));
  EXPECT_EQ(std::filesystem::read_symlink(libdir() + "/libondravel.so." + kMajor), "libondravel.so." + kVersion);
  EXPECT_EQ(std::filesystem::read_symlink(libdir() + "/libondravel.so"), "libondravel.so." + kMajor);
  EXPECT_EQ(readFile(prefix() + "/" ONDRAVEL_INSTALL_INCLUDEDIR "/Ondravel.h"), readFile(kSource + "/Src/Ondravel.h"));
  EXPECT_EQ(readFile(libdir() + "/LogOndravel.xml"), readFile(kSource + "/config/LogOndravel.xml"));
  ASSERT_EQ(run(pkgConfig() + " --modversion ondravel > " + shellQuote(temp.sub("modversion"))), 0);
  EXPECT_EQ(readFile(temp.sub("modversion")), kVersion + "\n");
  EXPECT_TRUE(fileExists(libdir() + "/cmake/Ondravel/OndravelConfigVersion.cmake"));
  // The host kit for hosts in C: its archive, its C header and its pkg-config file, which adds the
  // C++ runtime.
  EXPECT_TRUE(fileExists(libdir() + "/libondravel_hostkit.a"));
  EXPECT_EQ(readFile(prefix() + "/" ONDRAVEL_INSTALL_INCLUDEDIR "/OndravelProgress.h"),
            readFile(kSource + "/Src/hostkit/OndravelProgress.h"));
  ASSERT_EQ(run(pkgConfig() + " --libs ondravel-hostkit > " + shellQuote(temp.sub("libs"))), 0);
  EXPECT_NE(readFile(temp.sub("libs")).find("-londravel_hostkit -lstdc++"), std::string::npos)
      << readFile(temp.sub("libs"));
  EXPECT_NE(readFile(libdir() + "/cmake/Ondravel/OndravelTargets.cmake").find("Ondravel::hostkit"), std::string::npos);
}

// An operator needs no build tree: the installed tools answer --help, the installed publisher
// publishes the sample depot, and the installed host, which finds the installed library from its own
// folder, stages it.
TEST_F(InstalledComponent, TheInstalledToolsPublishAndStageTheSampleDepot) {
  const std::string bin = prefix() + "/" ONDRAVEL_INSTALL_BINDIR;
  const std::string runDir = temp.sub("run");
  std::filesystem::create_directories(runDir);
  for (const auto& [tool, usage] : {std::pair{"ondravel", "ondravel: brings an installation up to date"},
                                    {"ondravel-publish", "usage: ondravel-publish [-h]"}}) {
    EXPECT_EQ(runConfined(runDir, shellQuote(bin + "/" + tool) + " --help"), 0) << tool << ": " << output;
    EXPECT_NE(output.find(usage), std::string::npos) << tool << ": " << output;
  }
  // Its scratch folder below the test's directory too.
  std::filesystem::create_directories(temp.sub("tmp"));
  ASSERT_EQ(
      runConfined(runDir, "TMPDIR=" + shellQuote(temp.sub("tmp")) + " " + shellQuote(bin + "/ondravel-publish") + " " +
                              shellQuote(kSource + "/examples/depot") + " --local " + shellQuote(runDir + "/local")),
      0)
      << output;
  writeFile(runDir + "/Ondravel.ini",
            "[Config]\nEXTRACT=./work\nCIBLE=./target\nFLAG_FILE=./work/MajDist.tmp\nEXTRACT_MODE=zip\n"
            "LOCAL_DIR=./local/\nLOCAL_FILENAME=liste.txt\n[Communication]\nNOM_APPLICATION=SampleApp\n"
            "NUMERO_VERSION=1.0\nPING_HOST=127.0.0.1:9\n");

  EXPECT_EQ(runConfined(runDir, shellQuote(bin + "/ondravel") + " info"), 0) << output;
  EXPECT_NE(output.find("  library          : " + libdir() + "/libondravel.so." + kMajor + "\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("  logger settings  : " + libdir() + "/LogOndravel.xml\n"), std::string::npos) << output;
  EXPECT_EQ(runConfined(runDir, shellQuote(bin + "/ondravel") + " update --to 2.0"), 0) << output;
  EXPECT_EQ(readFile(runDir + "/target/bin/lumen"), readFile(kSource + "/examples/depot/2.0/files/bin/lumen"));
}

// The sample host of examples/host, built against the prefix one way or the other, brings the
// sample application from 1.0 to 2.0 from the sample depot's local source, its packages verified
// against the sample publisher's key.
struct HostBuild {
  const char* way;
  const char* command;  // run in the build directory; {prefix}, {pkgconfig} and {source} filled in
};

void PrintTo(const HostBuild& build, std::ostream* out) { *out << build.way; }

class InstalledHost : public InstalledComponent, public ::testing::WithParamInterface<HostBuild> {
 protected:
  std::string buildCommand() const {
    std::string command = GetParam().command;
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{pkgconfig}", shellQuote(libdir() + "/pkgconfig")},
          {"{prefix}", shellQuote(prefix())},
          {"{source}", shellQuote(kSource + "/examples/host")}}) {
      for (size_t at = command.find(mark); at != std::string::npos; at = command.find(mark)) {
        command.replace(at, mark.size(), value);
      }
    }
    return command;
  }
};

TEST_P(InstalledHost, BuildsAndStagesTheSampleDepot) {
  const std::string build = temp.sub("build");
  ASSERT_EQ(buildHost(buildCommand(), build), 0) << readFile(temp.sub("build.out"));
  const std::string runDir = temp.sub("run");
  const std::string examples = ONDRAVEL_BINARY_DIR "/examples";
  ASSERT_EQ(prepareRun(runDir, readFile(examples + "/Ondravel.ini")), 0);
  ASSERT_EQ(run("cp -r " + shellQuote(examples + "/local") + " " + shellQuote(runDir + "/local")), 0);

  EXPECT_EQ(runConfined(runDir, shellQuote(build + "/sample-host")), 0) << output;

  EXPECT_NE(output.find("2 version(s) offered\n  1.1: "), std::string::npos) << output;
  EXPECT_NE(output.find("\n  2.0: "), std::string::npos) << output;
  EXPECT_NE(output.find("version 2 of 2"), std::string::npos) << output;
  EXPECT_NE(output.find("\nstaged up to 2.0\n"), std::string::npos) << output;
  const std::string target = std::filesystem::canonical(runDir).string() + "/target";
  EXPECT_EQ(readFile(runDir + "/work/MajDist.tmp"), "2.0|" + target + "\n");
  EXPECT_EQ(readFile(target + "/bin/lumen"), readFile(kSource + "/examples/depot/2.0/files/bin/lumen"));
  // The installed logger settings: the log in the current directory, at info.
  const std::string log = readFile(runDir + "/Ondravel.log");
  EXPECT_NE(log.find(" INFO  [DllMain]: Log initialis"), std::string::npos) << log;
  EXPECT_EQ(log.find(" DEBUG "), std::string::npos) << log;
}

// From the sample server, the host shows the bytes as they arrive: for version 2.0, in two parts,
// those of the whole package (the sizes of the release index the component keeps), their rate and
// the time left.
TEST_P(InstalledHost, ShowsTheBytesOfTheWholeVersionFromTheSampleServer) {
  if (!testsupport::NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  const std::string build = temp.sub("build");
  ASSERT_EQ(buildHost(buildCommand(), build), 0) << readFile(temp.sub("build.out"));
  const std::string server = ONDRAVEL_BINARY_DIR "/examples/server";
  testsupport::NginxServer nginx;
  nginx.includeConfiguration(server + "/nginx/http.conf", server + "/nginx/locations.conf");
  nginx.start();
  const std::string runDir = temp.sub("run");
  ASSERT_EQ(prepareRun(runDir,
                       "[Config]\nEXTRACT=./work\nCIBLE=./target\nFLAG_FILE=./work/MajDist.tmp\nEXTRACT_MODE=zip\n"
                       "LOCAL_DIR=INTERNET\n[Communication]\nURL_LANCEMENT=" +
                           nginx.url("/updates") +
                           "\nNOM_NOTES=sample\nMOT_DE_PASSE_NOTES=sample-secret\nNOM_APPLICATION=SampleApp\n"
                           "LANGUE=EN\nNUMERO_VERSION=1.1\nPING_HOST=127.0.0.1:9\n[Security]\n"
                           "PUBLIC_KEY_FILE=./key/minisign.pub\n[Test]\nUNPACK_PAUSE_MS=0\n"),
            0);

  EXPECT_EQ(runConfined(runDir, shellQuote(build + "/sample-host")), 0) << output;

  uint64_t package = 0;
  for (const auto& part : std::filesystem::recursive_directory_iterator(server + "/html/updates/pkg/2.0"))
    package += part.is_regular_file() ? part.file_size() : 0;
  ASSERT_GT(package, 1024u);  // more than one part of 1 KiB
  const std::string whole = " of " + std::to_string(package) + " bytes, ";
  const size_t measured = output.find(whole);
  ASSERT_NE(measured, std::string::npos) << whole << "\n" << output;
  const std::string line = output.substr(measured, output.find('\r', measured) - measured);
  EXPECT_NE(line.find(" B/s, "), std::string::npos) << line;
  EXPECT_NE(line.find(" s left"), std::string::npos) << line;
  EXPECT_NE(output.find("\nstaged up to 2.0\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InstalledHost,
    ::testing::Values(HostBuild{"pkg_config",
                                "PKG_CONFIG_PATH={pkgconfig} make -f {source}/Makefile CC=" ONDRAVEL_C_COMPILER
                                " 'CFLAGS=-O1 -Wall -Wextra -Werror " ONDRAVEL_SANITIZE_FLAGS
                                "' 'LDFLAGS=" ONDRAVEL_SANITIZE_FLAGS "'"},
                      HostBuild{"find_package",
                                ONDRAVEL_CMAKE " -S {source} -B . -DCMAKE_PREFIX_PATH={prefix} "
                                               "-DCMAKE_C_COMPILER=" ONDRAVEL_C_COMPILER
                                               " '-DCMAKE_C_FLAGS=-Wall -Wextra -Werror " ONDRAVEL_SANITIZE_FLAGS
                                               "' && " ONDRAVEL_CMAKE " --build ."}),
    [](const ::testing::TestParamInfo<HostBuild>& info) { return std::string(info.param.way); });

// A host that logs through log4cxx to the console of its root logger sees its own lines there and
// none of the component's, which the installed settings keep in the component's log file.
TEST_F(InstalledComponent, AHostLoggingToItsOwnConsoleDoesNotGetTheComponentsLines) {
  const std::string runDir = temp.sub("run");
  ASSERT_EQ(run("mkdir -p " + shellQuote(runDir)), 0);

  EXPECT_EQ(
      runConfined(runDir, shellQuote(ONDRAVEL_LOG4CXX_HOST) + " " + shellQuote(libdir() + "/libondravel.so." + kMajor)),
      0)
      << output;

  EXPECT_NE(output.find("host line before the component"), std::string::npos) << output;
  EXPECT_NE(output.find("host line after the component"), std::string::npos) << output;
  for (const char* component : {"DllMain", "initConfiguration", "setDirectories", "Ondravel"}) {
    EXPECT_EQ(output.find(component), std::string::npos) << component << "\n" << output;
  }
  const std::string log = readFile(runDir + "/Ondravel.log");
  EXPECT_NE(log.find("[DllMain]: Log initialis"), std::string::npos) << log;
  EXPECT_NE(log.find(" ERROR "), std::string::npos) << log;
  EXPECT_EQ(log.find("host line"), std::string::npos) << log;
}

// An outer project adds the source tree with add_subdirectory and links Ondravel::ondravel: the
// library alone is configured and built, without the dependencies of the tools and the tests.
TEST(Subproject, AnOuterProjectBuildsTheLibraryAlone) {
  const TempDir temp;
  writeFile(temp.sub("CMakeLists.txt"),
            "cmake_minimum_required(VERSION 3.20)\nproject(Outer C CXX)\n"
            "add_subdirectory(" +
                kSource +
                " ondravel)\n"
                "add_executable(outer_host " +
                kSource +
                "/examples/host/host.c)\n"
                "target_link_libraries(outer_host PRIVATE Ondravel::ondravel Ondravel::hostkit)\n");
  const std::string build = temp.sub("build");
  // Unoptimised: the point is that it builds.
  ASSERT_EQ(run(ONDRAVEL_CMAKE " -S " + shellQuote(temp.path()) + " -B " + shellQuote(build) +
                " -DCMAKE_C_COMPILER=" ONDRAVEL_C_COMPILER " -DCMAKE_CXX_COMPILER=" ONDRAVEL_CXX_COMPILER " > " +
                shellQuote(temp.sub("configure.out")) + " 2>&1"),
            0)
      << readFile(temp.sub("configure.out"));
  const std::string cache = readFile(build + "/CMakeCache.txt");
  for (const char* option : {"TOOLS", "EXAMPLES", "TESTS", "FUZZERS", "BENCHMARKS"}) {
    EXPECT_NE(cache.find(std::string("ONDRAVEL_BUILD_") + option + ":BOOL=OFF\n"), std::string::npos) << option;
  }
  for (const char* dependency : {"fmt_DIR", "CLI11_DIR", "GTest_DIR", "GTEST_INCLUDE_DIR", "Python3_EXECUTABLE"}) {
    EXPECT_EQ(cache.find(dependency), std::string::npos) << dependency;
  }
  ASSERT_EQ(run(ONDRAVEL_CMAKE " --build " + shellQuote(build) + " -j4 --target outer_host > " +
                shellQuote(temp.sub("build.out")) + " 2>&1"),
            0)
      << readFile(temp.sub("build.out"));
  ASSERT_EQ(run("readelf -d " + shellQuote(build + "/outer_host") + " > " + shellQuote(temp.sub("dynamic"))), 0);
  EXPECT_NE(readFile(temp.sub("dynamic")).find("Shared library: [libondravel.so." + kMajor + "]"), std::string::npos);
  EXPECT_TRUE(fileExists(build + "/ondravel/LogOndravel.xml"));
}

}  // namespace

// The component as a host application's developer gets it: installed into a prefix by
// `cmake --install`, built against with pkg-config or with its CMake package, and built as a
// subproject of another CMake project.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::run;
using testsupport::TempDir;
using testsupport::writeFile;

const std::string kSource = ONDRAVEL_SOURCE_DIR;
const std::string kMajor = std::to_string(ONDRAVEL_VERSION_MAJOR);
const std::string kVersion =
    kMajor + "." + std::to_string(ONDRAVEL_VERSION_MINOR) + "." + std::to_string(ONDRAVEL_VERSION_PATCH);

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The prefix the test build installs into, and what it holds.
class InstalledComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(ONDRAVEL_CMAKE " --install " + quoted(ONDRAVEL_BINARY_DIR) + " --prefix " + quoted(prefix()) + " > " +
                  quoted(temp.sub("install.out")) + " 2>&1"),
              0)
        << readFile(temp.sub("install.out"));
  }
  std::string prefix() const { return temp.sub("prefix"); }
  std::string libdir() const { return prefix() + "/" ONDRAVEL_INSTALL_LIBDIR; }
  std::string pkgConfig() const { return "PKG_CONFIG_PATH=" + quoted(libdir() + "/pkgconfig") + " pkg-config"; }

  // Runs a command in the directory, confined to the test's directory (tests/support/guard): the
  // component empties its target there. Its exit status; its output in `output`.
  int runConfined(const std::string& directory, const std::string& command) {
    writeFile(temp.sub("guard.log"), "");
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") + std::string(":") : "";
    const int status =
        run("cd " + quoted(directory) + " && LD_PRELOAD=" ONDRAVEL_GUARD_PRELOAD +
            " ONDRAVEL_GUARD_ROOT=" + quoted(temp.path()) + " ONDRAVEL_GUARD_LOG=" + quoted(temp.sub("guard.log")) +
            " ASAN_OPTIONS=" + quoted(asan + "verify_asan_link_order=0") + " " + command + " > " +
            quoted(temp.sub("run.out")) + " 2>&1");
    output = readFile(temp.sub("run.out"));
    EXPECT_EQ(readFile(temp.sub("guard.log")), "");
    return status;
  }

  TempDir temp;
  std::string output;
};

TEST_F(InstalledComponent, HoldsTheVersionedLibraryItsHeaderItsLoggerSettingsAndBothPackageFiles) {
  const std::string library = libdir() + "/libondravel.so." + kVersion;
  ASSERT_EQ(run("readelf -d " + quoted(library) + " > " + quoted(temp.sub("dynamic")) + " 2>&1"), 0);
  EXPECT_NE(readFile(temp.sub("dynamic")).find("(SONAME)             Library soname: [libondravel.so." + kMajor + "]"),
            std::string::npos)
      << readFile(temp.sub("dynamic"));
  EXPECT_EQ(std::filesystem::read_symlink(libdir() + "/libondravel.so." + kMajor), "libondravel.so." + kVersion);
  EXPECT_EQ(std::filesystem::read_symlink(libdir() + "/libondravel.so"), "libondravel.so." + kMajor);
  EXPECT_EQ(readFile(prefix() + "/" ONDRAVEL_INSTALL_INCLUDEDIR "/Ondravel.h"), readFile(kSource + "/Src/Ondravel.h"));
  EXPECT_EQ(readFile(libdir() + "/LogOndravel.xml"), readFile(kSource + "/config/LogOndravel.xml"));
  ASSERT_EQ(run(pkgConfig() + " --modversion ondravel > " + quoted(temp.sub("modversion"))), 0);
  EXPECT_EQ(readFile(temp.sub("modversion")), kVersion + "\n");
  EXPECT_TRUE(fileExists(libdir() + "/cmake/Ondravel/OndravelConfigVersion.cmake"));
}

// The sample host of examples/host, built against the prefix one way or the other, brings the
// sample application from 1.0 to 2.0 from the sample depot's local source.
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
         {std::pair<std::string, std::string>{"{pkgconfig}", quoted(libdir() + "/pkgconfig")},
          {"{prefix}", quoted(prefix())},
          {"{source}", quoted(kSource + "/examples/host")}}) {
      for (size_t at = command.find(mark); at != std::string::npos; at = command.find(mark)) {
        command.replace(at, mark.size(), value);
      }
    }
    return command;
  }
};

TEST_P(InstalledHost, BuildsAndStagesTheSampleDepot) {
  const std::string build = temp.sub("build");
  ASSERT_EQ(run("mkdir -p " + quoted(build) + " && cd " + quoted(build) + " && " + buildCommand() + " > " +
                quoted(temp.sub("build.out")) + " 2>&1"),
            0)
      << readFile(temp.sub("build.out"));
  const std::string runDir = temp.sub("run");
  const std::string examples = ONDRAVEL_BINARY_DIR "/examples";
  ASSERT_EQ(run("mkdir -p " + quoted(runDir) + " && cp " + quoted(examples + "/Ondravel.ini") + " " + quoted(runDir) +
                " && cp -r " + quoted(examples + "/local") + " " + quoted(runDir + "/local") + " && cp -r " +
                quoted(examples + "/key") + " " + quoted(runDir + "/key")),
            0);

  EXPECT_EQ(runConfined(runDir, quoted(build + "/sample-host")), 0) << output;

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
  ASSERT_EQ(run("mkdir -p " + quoted(runDir)), 0);

  EXPECT_EQ(runConfined(runDir, quoted(ONDRAVEL_LOG4CXX_HOST) + " " + quoted(libdir() + "/libondravel.so." + kMajor)),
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
                "target_link_libraries(outer_host PRIVATE Ondravel::ondravel)\n");
  const std::string build = temp.sub("build");
  // Unoptimised: the point is that it builds.
  ASSERT_EQ(run(ONDRAVEL_CMAKE " -S " + quoted(temp.path()) + " -B " + quoted(build) +
                " -DCMAKE_C_COMPILER=" ONDRAVEL_C_COMPILER " -DCMAKE_CXX_COMPILER=" ONDRAVEL_CXX_COMPILER " > " +
                quoted(temp.sub("configure.out")) + " 2>&1"),
            0)
      << readFile(temp.sub("configure.out"));
  const std::string cache = readFile(build + "/CMakeCache.txt");
  for (const char* option : {"TOOLS", "EXAMPLES", "TESTS", "FUZZERS", "BENCHMARKS"}) {
    EXPECT_NE(cache.find(std::string("ONDRAVEL_BUILD_") + option + ":BOOL=OFF\n"), std::string::npos) << option;
  }
  for (const char* dependency : {"fmt_DIR", "CLI11_DIR", "GTest_DIR", "GTEST_INCLUDE_DIR", "Python3_EXECUTABLE"}) {
    EXPECT_EQ(cache.find(dependency), std::string::npos) << dependency;
  }
  ASSERT_EQ(run(ONDRAVEL_CMAKE " --build " + quoted(build) + " -j4 --target outer_host > " +
                quoted(temp.sub("build.out")) + " 2>&1"),
            0)
      << readFile(temp.sub("build.out"));
  ASSERT_EQ(run("readelf -d " + quoted(build + "/outer_host") + " > " + quoted(temp.sub("dynamic"))), 0);
  EXPECT_NE(readFile(temp.sub("dynamic")).find("Shared library: [libondravel.so." + kMajor + "]"), std::string::npos);
  EXPECT_TRUE(fileExists(build + "/ondravel/LogOndravel.xml"));
}

}  // namespace

/*
 * Checks how a code address is traced back to the file it was loaded from, for the running program
 * and for a library loaded at run time. Expected paths go through canonical, so links and relative
 * parts in them do not matter.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DynamicLibrary.h"
#include "platform/Module.h"

namespace {

// Exists only for its address, which lies inside the test executable.
int functionOfTheProgram() { return 1; }

TEST(ModuleTest, ExecutablePathIsTheRunningProgram) {
  const std::string path = platform::executablePath();
  EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
}

TEST(ModuleTest, ModulePathOfAnAddressInTheProgramIsTheProgram) {
  EXPECT_EQ(platform::modulePath(reinterpret_cast<const void*>(&functionOfTheProgram)), platform::executablePath());
}

TEST(ModuleTest, ModulePathOfAnAddressInALoadedLibraryIsThatLibrary) {
  platform::DynamicLibrary library;
  ASSERT_TRUE(library.load(ONDRAVEL_PROBE_LIBRARY)) << library.error();
  const void* probe = library.symbol("ondravelPlatformProbe");
  // Stops here on null, since the lookup below needs an address inside the library, which stays in
  // scope until the test ends.
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(platform::modulePath(probe), std::filesystem::canonical(ONDRAVEL_PROBE_LIBRARY).string());
}

}  // namespace

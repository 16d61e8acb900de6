/*
 * Checks a wrapper around the dynamic loader: loading by path, symbol lookup, error texts and
 * unloading. The probe library comes in through the macro ONDRAVEL_PROBE_LIBRARY and exports a
 * function with a known result.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/DynamicLibrary.h"

namespace {

using platform::DynamicLibrary;

TEST(DynamicLibraryTest, LoadsByPathAndFindsASymbol) {
  DynamicLibrary library;
  ASSERT_TRUE(library.load(ONDRAVEL_PROBE_LIBRARY)) << library.error();
  EXPECT_TRUE(library.isLoaded());
  auto probe = reinterpret_cast<int (*)()>(library.symbol("ondravelPlatformProbe"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 4217);
}

TEST(DynamicLibraryTest, SymbolsDoNotLeakIntoTheGlobalNamespace) {
  DynamicLibrary library;
  ASSERT_TRUE(library.load(ONDRAVEL_PROBE_LIBRARY)) << library.error();
  // RTLD_DEFAULT searches the global scope, which a library opened with RTLD_LOCAL does not join.
  EXPECT_EQ(::dlsym(RTLD_DEFAULT, "ondravelPlatformProbe"), nullptr);
}

TEST(DynamicLibraryTest, MissingLibraryCarriesTheLoadersMessage) {
  DynamicLibrary library;
  EXPECT_FALSE(library.load("/nonexistent/libmissing.so"));
  EXPECT_FALSE(library.isLoaded());
  EXPECT_NE(library.error().find("/nonexistent/libmissing.so"), std::string::npos) << library.error();
}

// glibc's dlopen() takes an empty name for the main program, so the wrapper has to turn it down
// itself.
TEST(DynamicLibraryTest, EmptyPathIsRefusedRatherThanGivingTheProgram) {
  DynamicLibrary library;
  EXPECT_FALSE(library.load(""));
  EXPECT_FALSE(library.isLoaded());
  EXPECT_FALSE(library.error().empty());
}

TEST(DynamicLibraryTest, MissingSymbolCarriesTheLoadersMessage) {
  DynamicLibrary library;
  ASSERT_TRUE(library.load(ONDRAVEL_PROBE_LIBRARY));
  EXPECT_EQ(library.symbol("noSuchEntryPoint"), nullptr);
  EXPECT_NE(library.error().find("noSuchEntryPoint"), std::string::npos) << library.error();
}

TEST(DynamicLibraryTest, FreeUnloadsAndLaterLookupsFail) {
  DynamicLibrary library;
  ASSERT_TRUE(library.load(ONDRAVEL_PROBE_LIBRARY));
  library.free();
  EXPECT_FALSE(library.isLoaded());
  // The lookup must fail rather than use a closed handle, and it leaves an error text.
  EXPECT_EQ(library.symbol("ondravelPlatformProbe"), nullptr);
  EXPECT_FALSE(library.error().empty());
}

}  // namespace

/*
 * Runs un7z end to end on archives that most tests pack on the spot with command-line tools, then
 * checks its result, the files written, the log and the captured console trace. The shared fixture
 * provides a source tree, a destination, and the settings and element that each unpack call hands
 * to a new unpacker, so a test changes them before calling it. Damaged, encrypted and hostile
 * archives, and unusable engines, must make the call fail and leave the expected error in the log.
 */
#include "archive/sevenzip/SevenZipUnpacker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/CMajElement.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::run;
using testsupport::writeFile;

// Used only to decide whether to skip. The settings do not name it, so the unpacker has to find an
// engine by itself.
const char kEngine[] = "/usr/lib/p7zip/7z.so";
const std::string kRarFixtures = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar";
// A fixed time far in the past, which a file stamped at the moment of extraction cannot match by
// chance.
constexpr int64_t kStoredTime = 981173106;  // 2001-02-03 04:05:06 UTC

// Mode "7z", the engine found by its search.
UnpackSettings sevenZipMode() {
  UnpackSettings settings;
  settings.mode = "7z";
  return settings;
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. On
  // failure the caller gets a zeroed structure.
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

class SevenZipUnpackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets missing directories.
    if (!fileExists(kEngine)) GTEST_SKIP() << "the 7-Zip engine " << kEngine << " is not installed";
    ASSERT_EQ(run("mkdir -p '" + source + "' '" + destination + "'"), 0);
  }

  // Packs the whole source tree with the given command; the archive's path.
  std::string pack(const std::string& archiveName, const std::string& command) {
    // The archive lies beside the source tree, not in it, so it never packs itself.
    const std::string archive = temp.sub(archiveName);
    // The archive path and "." are appended to the command, which must therefore end where an
    // archive name is expected, as "bsdtar --format 7zip -cf" does. Running inside the source tree
    // makes the stored names relative to it.
    EXPECT_EQ(run("cd '" + source + "' && " + command + " '" + archive + "' . > /dev/null 2>&1"), 0) << command;
    return archive;
  }
  // un7z with the console trace captured.
  bool unpack(const std::string& archive, const std::string& into) {
    // Built anew for each call from the current element and settings, so changes made between two
    // calls take effect.
    SevenZipUnpacker unpacker(element, settings);
    ::testing::internal::CaptureStdout();
    const bool result = unpacker.un7z(archive, into);
    // Replaces the trace of an earlier call, so console holds the output of the latest one only.
    console = ::testing::internal::GetCapturedStdout();
    return result;
  }
  bool unpack(const std::string& archive) { return unpack(archive, destination); }

  // Must stay declared before source and destination, whose initializers call it: members are
  // initialized in declaration order.
  testsupport::TempDir temp;
  testsupport::LogCapture log;
  const std::string source = temp.sub("source");
  const std::string destination = temp.sub("destination");
  // Not owned. Null means unpacking without a version to advance; the progress test points it to a
  // local variable.
  CMajElement* element = nullptr;
  // The engine found by its search.
  UnpackSettings settings = sevenZipMode();
  std::string console;
};

// A tree with a program, a plain file, a read-only file and an empty directory, all dated.
void makeSampleTree(const std::string& root) {
  ASSERT_EQ(run("mkdir -p '" + root + "/bin' '" + root + "/docs' '" + root + "/empty'"), 0);
  writeFile(root + "/bin/run.sh", "#!/bin/sh\necho run\n");
  writeFile(root + "/docs/readme.txt", "read me\n");
  writeFile(root + "/locked.txt", "locked\n");
  writeFile(root + "/docs/caf\u00e9 \u4e2d.txt", "accents");
  // The modes are set after the files are written, because a file with mode 0444 can no longer be
  // opened for writing by an ordinary user.
  ASSERT_EQ(run("cd '" + root +
                "' && chmod 0755 bin/run.sh && chmod 0644 docs/readme.txt && chmod 0444 locked.txt"
                " && touch -d @" +
                std::to_string(kStoredTime) + " bin/run.sh docs/readme.txt locked.txt"),
            0);
}

// The parameter is the text appended to the destination path.
class SevenZipTreeTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SevenZipTreeTest, UnpacksFilesDirectoriesTimesAndAttributes) {
  makeSampleTree(source);
  const std::string archive = pack("package.7z", "7z a -bd");
  // A read-only file already at an item's place is replaced.
  ASSERT_EQ(run("mkdir -p '" + destination + "/docs'"), 0);
  writeFile(destination + "/docs/readme.txt", "old content");
  // An ordinary user cannot open a file with this mode for writing, so the item can only come out
  // if the old file is replaced or made writable.
  ASSERT_EQ(::chmod((destination + "/docs/readme.txt").c_str(), 0444), 0);

  ASSERT_TRUE(unpack(archive, destination + GetParam()));

  EXPECT_EQ(readFile(destination + "/bin/run.sh"), "#!/bin/sh\necho run\n");
  EXPECT_EQ(readFile(destination + "/docs/readme.txt"), "read me\n");
  EXPECT_EQ(readFile(destination + "/locked.txt"), "locked\n");
  // Names come out as UTF-8 whatever the process locale (the tests run in the C locale).
  EXPECT_EQ(readFile(destination + "/docs/caf\u00e9 \u4e2d.txt"), "accents");
  EXPECT_TRUE(S_ISDIR(statOf(destination + "/empty").st_mode));
  for (const char* name : {"/bin/run.sh", "/docs/readme.txt", "/locked.txt"}) {
    EXPECT_EQ(statOf(destination + name).st_mtime, kStoredTime) << name;
  }
  EXPECT_TRUE(statOf(destination + "/bin/run.sh").st_mode & S_IXUSR);
  EXPECT_FALSE(statOf(destination + "/docs/readme.txt").st_mode & S_IXUSR);
  // The owner's write bit comes from the archived 0644; the 0444 of the file that was in the way
  // must not survive.
  EXPECT_TRUE(statOf(destination + "/docs/readme.txt").st_mode & S_IWUSR);
  EXPECT_FALSE(statOf(destination + "/locked.txt").st_mode & S_IWUSR);
  EXPECT_NE(console.find("Extracting  docs/readme.txt"), std::string::npos) << console;
  // The texts of the trace follow one another with no line feed, even over several items.
  EXPECT_EQ(console.find('\n'), std::string::npos) << console;
  EXPECT_FALSE(log.contains("", "ERROR"));
}

// With and without a trailing separator the destination gives the same paths.
INSTANTIATE_TEST_SUITE_P(Destinations, SevenZipTreeTest, ::testing::Values("", "/"));

// The engine's item trace (here of an item that fails its CRC) goes to standard output, or to the
// log, one line per text, when the host's standard output is its own display.
class SevenZipTraceTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SevenZipTraceTest, GoesToStandardOutputOrToTheLog) {
  const bool toStandardOutput = GetParam();
  settings.consoleTrace = toStandardOutput;
  writeFile(source + "/stored.txt", "0123456789-stored-item-content");
  // Level 0 stores the item uncompressed, so its text can be found in the archive. Changing one
  // byte of it leaves the sizes and headers intact and breaks only the item's CRC.
  const std::string archive = pack("stored.7z", "7z a -bd -mx0");
  std::string bytes = readFile(archive);
  bytes[bytes.find("0123456789")] = 'X';
  writeFile(archive, bytes);

  EXPECT_FALSE(unpack(archive));

  if (toStandardOutput) {
    // Two texts joined: the item's name, given when the item is prepared, and its outcome, given
    // when it ends. In the log each one is a line of its own, under the method that wrote it.
    EXPECT_EQ(console, "Extracting  stored.txt     CRC Failed");
    EXPECT_FALSE(log.contains("Extracting  "));
  } else {
    EXPECT_EQ(console, "");
    EXPECT_TRUE(log.contains("[CArchiveExtractCallback::PrepareOperation]: Extracting  stored.txt", "INFO"));
    EXPECT_TRUE(log.contains("[CArchiveExtractCallback::SetOperationResult]:      CRC Failed", "INFO"));
  }
  // The error itself goes to the log in both settings; only the item trace moves.
  EXPECT_TRUE(log.contains("Extract Error", "ERROR"));
}

INSTANTIATE_TEST_SUITE_P(ConsoleTrace, SevenZipTraceTest, ::testing::Bool());

// One archive type unpacked in one mode. openFailures counts the formats that fail to open the
// archive before one succeeds or the mode runs out of them.
struct FormatCase {
  const char* name;
  const char* packCommand;
  const char* mode;
  bool result;
  size_t openFailures;
  const char* lastLine;  // error line of un7z, empty when none
};
// GoogleTest calls this to print a parameter; without it, failures would show the raw bytes of the
// structure.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name << " in mode " << c.mode; }

class SevenZipFormatTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SevenZipFormatTest, TriesTheFormatsOfTheMode) {
  const FormatCase& c = GetParam();
  writeFile(source + "/payload.txt", "payload");
  const std::string archive = pack(std::string("package.") + c.name, c.packCommand);
  settings.mode = c.mode;

  EXPECT_EQ(unpack(archive), c.result);

  EXPECT_EQ(log.count("Can not open archive"), c.openFailures);
  if (c.result) {
    EXPECT_EQ(readFile(destination + "/payload.txt"), "payload");
  }
  if (*c.lastLine) {
    // The parentheses make a std::string first, since two character pointers cannot be added.
    const std::string line = c.lastLine + ("'" + archive + "' impossible...");
    EXPECT_TRUE(log.contains(line, "ERROR")) << line;
    // The closing line of un7z comes after the failures of the attempts it sums up.
    EXPECT_GT(log.indexOf(line), log.indexOf("Can not open archive"));
  } else {
    EXPECT_FALSE(log.contains("impossible..."));
  }
}

// A zip fails the single attempt of mode "7z". In mode "auto" two formats fail before the third
// opens it, hence 2 failures and still a success. A 7z package opens at the first attempt in both
// modes.
INSTANTIATE_TEST_SUITE_P(Modes, SevenZipFormatTest,
                         ::testing::Values(FormatCase{"zip", "zip -r -q", "7z", false, 1,
                                                      "un7z : Ouverture fichier 7z "},
                                           FormatCase{"zip", "zip -r -q", "auto", true, 2, ""},
                                           FormatCase{"7z", "7z a -bd", "auto", true, 0, ""},
                                           FormatCase{"7z", "7z a -bd", "7z", true, 0, ""}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // The mode is part of the name because the archive type alone repeats,
                           // and GoogleTest needs unique names within a suite.
                           return std::string(info.param.name) + "_in_mode_" + info.param.mode;
                         });

TEST_F(SevenZipUnpackerTest, ZipThatFailsEveryFormatInAutoModeGivesTheAutoLine) {
  writeFile(temp.sub("garbage.bin"), std::string(4096, 'g'));
  settings.mode = "auto";
  EXPECT_FALSE(unpack(temp.sub("garbage.bin")));
  // The three attempts each fail to open the file, and a single closing line that names the mode
  // follows.
  EXPECT_EQ(log.count("Can not open archive"), 3u);
  EXPECT_TRUE(
      log.contains("un7z : Ouverture fichier '" + temp.sub("garbage.bin") + "' en mode AUTO impossible...", "ERROR"));
}

// The bytes of a stored item are changed: the item's CRC fails and so does the attempt.
TEST_F(SevenZipUnpackerTest, ItemWithFailedCrcFailsTheAttempt) {
  const std::string marker = "0123456789-stored-item-content-9876543210";
  writeFile(source + "/stored.txt", marker);
  const std::string archive = pack("stored.7z", "7z a -bd -mx0");
  std::string bytes = readFile(archive);
  const std::string::size_type at = bytes.find(marker);
  // Stops the test before the index is used: at would not be a valid position if the text were not
  // found.
  ASSERT_NE(at, std::string::npos) << "the item is not stored as is";
  bytes[at] = 'X';
  writeFile(archive, bytes);

  EXPECT_FALSE(unpack(archive));

  EXPECT_NE(console.find("Extracting  stored.txt     CRC Failed"), std::string::npos) << console;
  EXPECT_TRUE(log.contains("Extract Error", "ERROR"));
  EXPECT_TRUE(log.contains("un7z : Ouverture fichier 7z '" + archive + "' impossible...", "ERROR"));
}

// In mode "auto" the RAR handler is the second attempt. Debian's engine reads RAR 4 packages but
// has no RAR decoder: a stored package unpacks, a compressed one fails instead of being reported as
// a success with its files missing.
TEST_F(SevenZipUnpackerTest, RarPackagesInAutoModeUnpackOnlyWhenDecodable) {
  const struct {
    const char* fixture;
    bool result;
    const char* console;
    const char* error;
  } cases[] = {
      {"rar.rar", true, "Extracting  testdir/test.txt", ""},
      {"rar_compress_normal.rar", false, "     Unsupported Method", "Extract Error"},
  };
  settings.mode = "auto";
  for (const auto& c : cases) {
    const std::string archive = kRarFixtures + "/" + c.fixture;
    if (!fileExists(archive)) GTEST_SKIP() << "the RAR fixtures are absent: " << kRarFixtures;
    // A new directory for each fixture, so a file left by one case cannot satisfy the next. The
    // log is cleared for the same reason, as its lines are counted per case.
    testsupport::TempDir into;
    log.clear();

    EXPECT_EQ(unpack(archive, into.path()), c.result) << c.fixture;

    EXPECT_NE(console.find(c.console), std::string::npos) << c.fixture << ": " << console;
    if (c.result) {
      // The one failure is that of the first format; the second opens the package.
      EXPECT_EQ(log.count("Can not open archive"), 1u) << c.fixture;
      EXPECT_EQ(readFile(into.path() + "/testdir/test.txt").size(), 20u);
    } else {
      EXPECT_EQ(log.count(c.error), 1u) << c.fixture;
      EXPECT_TRUE(log.contains("en mode AUTO impossible...", "ERROR")) << c.fixture;
    }
  }
}

TEST_F(SevenZipUnpackerTest, ItemWithParentElementIsNeverWritten) {
  ASSERT_EQ(run("mkdir -p '" + source + "/inner'"), 0);
  writeFile(source + "/inner/harmless.txt", "harmless");
  writeFile(source + "/escape.txt", "escape");
  // Stored as "harmless.txt" and "../escape.txt".
  const std::string archive = temp.sub("escape.7z");
  // With -spf the names are stored as they are given, so the ".." stays in the second one.
  ASSERT_EQ(run("cd '" + source + "/inner' && 7z a -bd -spf '" + archive +
                "' harmless.txt ../escape.txt"
                " > /dev/null"),
            0);
  // Unpacking one level down means that an item climbing out would land in the destination itself,
  // still inside the temporary directory, where the test can look for it.
  const std::string inner = destination + "/inner";
  ASSERT_EQ(run("mkdir -p '" + inner + "'"), 0);

  EXPECT_FALSE(unpack(archive, inner));

  EXPECT_TRUE(log.contains("Extract Error", "ERROR"));
  EXPECT_FALSE(fileExists(destination + "/escape.txt"));
  // The item is refused before its name is traced, so the console never claims to extract it.
  EXPECT_EQ(console.find("escape.txt"), std::string::npos) << console;
}

struct SpecialItemCase {
  const char* name;
  const char* make;  // shell command run in the source tree
  const char* packCommand;
  bool needsRoot;
};
void PrintTo(const SpecialItemCase& c, std::ostream* os) { *os << c.name; }

class SevenZipSpecialItemTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<SpecialItemCase> {};

// Device nodes, FIFOs and sockets are never created, nor links whose target leaves the tree: the
// attempt fails like one with a ".." element.
TEST_P(SevenZipSpecialItemTest, IsRefusedAndFailsTheAttempt) {
  const SpecialItemCase& c = GetParam();
  // Making the character device takes root's rights, so an ordinary user skips that case and still
  // runs the others.
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can make device nodes";
  writeFile(source + "/plain.txt", "plain");
  ASSERT_EQ(run("cd '" + source + "' && " + c.make), 0) << c.make;
  const std::string archive = pack("special.7z", c.packCommand);

  EXPECT_FALSE(unpack(archive));

  EXPECT_TRUE(log.contains("Extract Error", "ERROR"));
  for (const auto& item : std::filesystem::recursive_directory_iterator(destination)) {
    // symlink_status looks at the entry itself. Following a link would report the type of its
    // target and could let a link to a regular file pass.
    const auto type = item.symlink_status().type();
    EXPECT_TRUE(type == std::filesystem::file_type::regular || type == std::filesystem::file_type::directory)
        << item.path();
  }
}

// The relative link leaves the tree by one level: from "a", ".." is the root of the tree and
// "../.." is above it. Absolute links are packed by both tools, so a link is refused whichever of
// them wrote it.
INSTANTIATE_TEST_SUITE_P(
    Items, SevenZipSpecialItemTest,
    ::testing::Values(SpecialItemCase{"fifo", "mkfifo pipe", "bsdtar --format 7zip -cf", false},
                      SpecialItemCase{"character_device", "mknod null c 1 3", "bsdtar --format 7zip -cf", true},
                      SpecialItemCase{"absolute_link", "mkdir app && ln -s /etc/shadow app/shadow",
                                      "bsdtar --format 7zip -cf", false},
                      SpecialItemCase{"absolute_link_by_7z", "ln -s /etc/shadow shadow", "7z a -bd -snl", false},
                      SpecialItemCase{"link_out_of_the_tree", "mkdir a && ln -s ../../x a/l",
                                      "bsdtar --format 7zip -cf", false}),
    [](const ::testing::TestParamInfo<SpecialItemCase>& info) { return info.param.name; });

TEST_F(SevenZipUnpackerTest, LinkInsideTheTreeComesOutAsAFileHoldingItsTarget) {
  writeFile(source + "/f.txt", "data");
  // The link in "sub" also holds a "..", but from there it only reaches the root of the tree, so
  // it is accepted.
  ASSERT_EQ(run("cd '" + source + "' && mkdir sub && ln -s f.txt l && ln -s ../f.txt sub/up"), 0);
  const std::string archive = pack("links.7z", "7z a -bd -snl");

  ASSERT_TRUE(unpack(archive));

  // readFile would follow a real link and return "data". Getting the target's text instead shows
  // that a plain file was written.
  EXPECT_EQ(readFile(destination + "/l"), "f.txt");
  EXPECT_EQ(readFile(destination + "/sub/up"), "../f.txt");
}

TEST_F(SevenZipUnpackerTest, SetuidSetgidAndStickyBitsAreNeverApplied) {
  writeFile(source + "/tool", "#!/bin/sh\n");
  // 7755 is setuid 4000, setgid 2000 and sticky 1000 on top of the ordinary 0755.
  ASSERT_EQ(run("cd '" + source + "' && chmod 7755 tool"), 0);
  const std::string archive = pack("modes.7z", "7z a -bd");

  ASSERT_TRUE(unpack(archive));

  EXPECT_EQ(statOf(destination + "/tool").st_mode & 07000, 0u);
  // The ordinary bits still come through: removing the three special ones must not drop the whole
  // mode.
  EXPECT_TRUE(statOf(destination + "/tool").st_mode & S_IXUSR);
}

TEST_F(SevenZipUnpackerTest, ItemNameWithALineFeedIsTracedEscaped) {
  writeFile(source + "/line\nfeed.txt", "feed");
  const std::string archive = pack("names.7z", "7z a -bd");

  ASSERT_TRUE(unpack(archive));

  EXPECT_EQ(readFile(destination + "/line\nfeed.txt"), "feed");
  // Only the trace is escaped: it shows a backslash, "x0A" and no line feed, while the file on
  // disk keeps its real name.
  EXPECT_NE(console.find("Extracting  line\\x0Afeed.txt"), std::string::npos) << console;
  EXPECT_EQ(console.find('\n'), std::string::npos) << console;
}

// The options choose what is encrypted, and failure is the error this leads to.
struct EncryptionCase {
  const char* name;
  const char* options;
  const char* failure;
};
void PrintTo(const EncryptionCase& c, std::ostream* os) { *os << c.name; }

class SevenZipEncryptionTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<EncryptionCase> {};

TEST_P(SevenZipEncryptionTest, EncryptedArchiveIsRefusedWithoutPassword) {
  writeFile(source + "/secret.txt", "secret");
  const std::string archive = pack("secret.7z", std::string("7z a -bd -psecret ") + GetParam().options);

  EXPECT_FALSE(unpack(archive));

  EXPECT_TRUE(log.contains("Password is not defined", "DEBUG"));
  EXPECT_TRUE(log.contains(GetParam().failure, "ERROR"));
  // A failed attempt may leave a file behind; if it does, the file must not hold the decrypted
  // text.
  if (fileExists(destination + "/secret.txt")) {
    EXPECT_NE(readFile(destination + "/secret.txt"), "secret");
  }
}

// With clear headers the archive opens and fails on its item. With encrypted headers the list of
// items is unreadable too, so opening already fails.
INSTANTIATE_TEST_SUITE_P(Encryption, SevenZipEncryptionTest,
                         ::testing::Values(EncryptionCase{"items", "-mhe=off", "Extract Error"},
                                           EncryptionCase{"headers", "-mhe=on", "Can not open archive"}),
                         [](const ::testing::TestParamInfo<EncryptionCase>& info) { return info.param.name; });

// One library that cannot serve as the engine, with the error it must give and how many times:
// once per attempt, so 1 in mode "7z" and 3 in mode "auto".
struct EngineCase {
  const char* name;
  const char* library;
  const char* mode;
  const char* failure;
  size_t attempts;
};
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class SevenZipEngineTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(SevenZipEngineTest, UnusableEngineFailsEveryAttempt) {
  const EngineCase& c = GetParam();
  writeFile(source + "/payload.txt", "payload");
  const std::string archive = pack("package.7z", "7z a -bd");
  // SetUp has made sure that a usable engine is installed, so the failure below also shows that a
  // named library is not quietly replaced by the one the search finds.
  settings.sevenZipLibrary = c.library;
  settings.mode = c.mode;

  EXPECT_FALSE(unpack(archive));

  EXPECT_EQ(log.count(c.failure), c.attempts);
  // The archive is never reached: no attempt gets as far as failing to open it.
  EXPECT_EQ(log.count("Can not"), 0u);
  EXPECT_FALSE(fileExists(destination + "/payload.txt"));
}

// The cases fail at successive steps: the file is absent, the library loads but has no
// CreateObject, or its interface layout is wrong or not reported.
INSTANTIATE_TEST_SUITE_P(
    Engines, SevenZipEngineTest,
    ::testing::Values(EngineCase{"absent", "/nonexistent/7z.so", "7z",
                                 "Unable to load /nonexistent/7z.so: cannot open shared object file", 1},
                      EngineCase{"absent_auto", "/nonexistent/7z.so", "auto",
                                 "Unable to load /nonexistent/7z.so: cannot open shared object file", 3},
                      EngineCase{"without_entry_point", LIBRARY_WITHOUT_ENGINE_NAMES, "7z",
                                 "undefined symbol: CreateObject", 1},
                      EngineCase{"other_layout", FAKE_ENGINE_VIRTUAL_DESTRUCTOR, "7z",
                                 "refused: its interfaces do not have the layout", 1},
                      EngineCase{"layout_unreported", FAKE_ENGINE_WITHOUT_MODULE_PROP, "auto",
                                 "refused: it does not report its interface layout", 3}),
    [](const ::testing::TestParamInfo<EngineCase>& info) { return info.param.name; });

// Shares its name with a structure of the callback's test but has other fields; the unnamed
// namespaces keep the two apart.
struct ProgressCase {
  const char* name;
  int32_t saved;
  int32_t progressMax;
  int32_t expected;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class SevenZipProgressTest : public SevenZipUnpackerTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(SevenZipProgressTest, UnpackingAdvancesTheVersionProgress) {
  makeSampleTree(source);
  const std::string archive = pack("package.7z", "7z a -bd");
  CMajElement version;
  version.setSaved(GetParam().saved);
  version.setProgressMax(GetParam().progressMax);
  // Starting at 3, below both expected values, means that the test passes only if unpacking moved
  // the progress.
  version.setProgress(3);
  element = &version;

  ASSERT_TRUE(unpack(archive));

  EXPECT_EQ(version.getProgress(), GetParam().expected);
}

// A saved version ends at 100 and an unsaved one at its ceiling of 80, here with the totals and
// completed amounts of a real engine.
INSTANTIATE_TEST_SUITE_P(Progress, SevenZipProgressTest,
                         ::testing::Values(ProgressCase{"saved", 1, 100, 100}, ProgressCase{"unsaved", 0, 80, 80}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

}  // namespace

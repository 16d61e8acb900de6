/*
 * Checks CTraitementFichier::unrar against real RAR fixtures and against small RAR 4 archives
 * written entry by entry. Sound fixtures are compared with what bsdtar makes of them; damaged and
 * encrypted ones must fail with given messages. The hand-made archives carry hostile names, links
 * and special files, and the tests look both at the destination and around it, since a refused
 * entry must leave nothing outside. The fixture's processor, log and temporary tree are new for
 * each test, and tests that need the shared fixtures skip when these are absent.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "ArchiveTestSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using archivetest::RarEntry;
using archivetest::shellQuote;
using testsupport::fileExists;

namespace {

const std::string kFixtures = std::string(ONDRAVEL_SHARED_DIR) + "/fixtures/rar";

class RarUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(destination); }
  bool haveFixtures() const { return fs::is_directory(kFixtures); }

  testsupport::TempDir tmp;
  testsupport::LogCapture log;
  CTraitementFichier processor;
  const std::string destination = tmp.sub("out");
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would end
// the helper only and the test would run on. The do/while makes it one statement that takes a
// semicolon.
#define REQUIRE_FIXTURES()                                                          \
  do {                                                                              \
    if (!haveFixtures()) GTEST_SKIP() << "RAR fixtures not found in " << kFixtures; \
  } while (0)

// The archives bsdtar unpacks without error: ours must unpack them the same way.
class RarLikeBsdtarTest : public RarUnpackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RarLikeBsdtarTest, UnpacksLikeBsdtar) {
  REQUIRE_FIXTURES();
  const std::string archive = kFixtures + "/" + GetParam();
  const std::string reference = tmp.sub("reference");
  fs::create_directory(reference);
  // The variable is set for the child process alone; bsdtar needs a UTF-8 locale to write names
  // outside ASCII.
  ASSERT_EQ(testsupport::run("LC_ALL=C.UTF-8 bsdtar -x -f " + shellQuote(archive) + " -C " + shellQuote(reference)), 0);
  // This thread runs in the C locale, whatever the process set: the unpacker chooses its own.
  const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // uselocale changes the calling thread only and hands back what was in force, which is needed to
  // undo it.
  const locale_t previous = uselocale(cLocale);
  const bool result = processor.unrar(archive, destination);
  // The result is kept and asserted only after this, because a failing ASSERT_TRUE returns at once
  // and would leave the later tests in the C locale. The order of the two calls matters too: a
  // locale must not be freed while a thread still uses it.
  uselocale(previous);
  freelocale(cLocale);
  ASSERT_TRUE(result);
  EXPECT_EQ(archivetest::listTree(destination), archivetest::listTree(reference));
  // Two empty trees would compare equal, so the comparison alone could pass with nothing unpacked.
  EXPECT_FALSE(archivetest::listTree(destination).empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RarLikeBsdtarTest,
                         ::testing::Values("rar.rar", "rar5_compressed.rar", "rar5_multiple_files.rar",
                                           "rar5_solid.rar", "rar5_stored.rar", "rar5_stored_manyfiles.rar",
                                           "rar5_symlink.rar", "rar_compress_normal.rar", "rar_subblock.rar",
                                           "rar_unicode.rar", "rar_windows.rar"));

// One archive holds both a script and a plain text, so the bit must follow each entry's own mode
// rather than a fixed one for the whole archive.
TEST_F(RarUnpackTest, ExecuteBitsAreKept) {
  REQUIRE_FIXTURES();
  ASSERT_TRUE(processor.unrar(kFixtures + "/rar5_stored_manyfiles.rar", destination));
  EXPECT_NE(archivetest::fileMode(destination + "/make_uue.tcl") & S_IXUSR, 0u);
  EXPECT_EQ(archivetest::fileMode(destination + "/cebula.txt") & S_IXUSR, 0u);
}

struct DamagedCase {
  const char* file;
  const char* message;  // the line that tells why
};
std::ostream& operator<<(std::ostream& out, const DamagedCase& c) { return out << c.file; }

class RarDamagedTest : public RarUnpackTest, public ::testing::WithParamInterface<DamagedCase> {};

// A failure leaves two errors in the log: one that tells where the unpacking broke, which differs
// by case, and a closing one that names the archive.
TEST_P(RarDamagedTest, FailsWithItsMessages) {
  REQUIRE_FIXTURES();
  const std::string archive = kFixtures + "/" + GetParam().file;
  EXPECT_FALSE(processor.unrar(archive, destination));
  EXPECT_TRUE(log.contains(GetParam().message, "ERROR"));
  EXPECT_TRUE(log.contains("unrar : Erreur à la décompression du fichier '" + archive + "'", "ERROR"));
}

// The cases cover two places of failure: while one entry is being extracted, and while the next
// entries are read from the archive. The second kind reports a number in its message.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RarDamagedTest,
    ::testing::Values(
        DamagedCase{"rar_invalid1.rar", "unrar : Erreur pendant l'extraction du fichier"},
        DamagedCase{"rar5_truncated_huff.rar", "unrar : Erreur '12' à la lecture des fichiers de l'archive"},
        DamagedCase{"rar_encryption_data.rar", "unrar : Erreur pendant l'extraction du fichier"},
        DamagedCase{"rar_encryption_header.rar", "unrar : Erreur '22' à la lecture des fichiers de l'archive"}));

// A failing result could still leave an empty or partial file under the entry's name; the
// destination has to stay empty.
TEST_F(RarUnpackTest, EncryptedEntriesWriteNothing) {
  REQUIRE_FIXTURES();
  EXPECT_FALSE(processor.unrar(kFixtures + "/rar_encryption_data.rar", destination));
  EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(RarUnpackTest, NotARarArchiveCannotBeOpened) {
  // The text starts with the signature of a ZIP local header, so the file is a recognisable
  // archive of the wrong kind. The space after \x04 also ends the escape, which would take in any
  // hexadecimal digit that followed.
  testsupport::writeFile(tmp.sub("package.rar"), "PK\x03\x04 not a rar archive at all");
  EXPECT_FALSE(processor.unrar(tmp.sub("package.rar"), destination));
  EXPECT_TRUE(log.contains("unrar : Ouverture fichier rar '" + tmp.sub("package.rar") + "' impossible...", "ERROR"));
  EXPECT_FALSE(processor.unrar(tmp.sub("missing.rar"), destination));
  EXPECT_TRUE(log.contains("unrar : Ouverture fichier rar '" + tmp.sub("missing.rar") + "' impossible..."));
  EXPECT_TRUE(fs::is_empty(destination));
}

// Progress starts at 10 and must finish on exactly 40, the element's own maximum, not on 100 or
// just short of it through rounding.
TEST_F(RarUnpackTest, ProgressEndsAtTheCeiling) {
  REQUIRE_FIXTURES();
  CMajElement element;
  element.setProgress(10);
  element.setProgressMax(40);
  processor.setElement(&element);
  ASSERT_TRUE(processor.unrar(kFixtures + "/rar5_stored_manyfiles.rar", destination));  // 3 entries
  EXPECT_EQ(element.getProgress(), 40);
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::extractRAR", "DEBUG"));
}

// With no entry to unpack there is no step to count: the progress stays at 5 instead of jumping to
// the maximum of 70, and the call still succeeds.
TEST_F(RarUnpackTest, EmptyArchiveSucceedsAndLeavesTheProgressWhereItWas) {
  archivetest::writeRar4(tmp.sub("empty.rar"), {});
  CMajElement element;
  element.setProgress(5);
  element.setProgressMax(70);
  processor.setElement(&element);
  EXPECT_TRUE(processor.unrar(tmp.sub("empty.rar"), destination));
  EXPECT_TRUE(fs::is_empty(destination));
  EXPECT_EQ(element.getProgress(), 5);
}

// The first stored name is dir\sub\file.txt. Its backslashes must act as separators although the
// archive says it was made on Unix, where a backslash is an ordinary character in a name.
TEST_F(RarUnpackTest, HandMadeArchiveUnpacksWithBackslashSeparators) {
  archivetest::writeRar4(tmp.sub("made.rar"), {{"dir\\sub\\file.txt", S_IFREG | 0644, "hello"},
                                               {"tool.sh", S_IFREG | 04755, "#!/bin/sh\n"}});
  ASSERT_TRUE(processor.unrar(tmp.sub("made.rar"), destination));
  EXPECT_EQ(testsupport::readFile(destination + "/dir/sub/file.txt"), "hello");
  // Of the stored mode 04755 the owner's execute bit must survive, while the mask 07000 (setuid,
  // setgid and sticky) must come out as zero.
  const uint32_t toolMode = archivetest::fileMode(destination + "/tool.sh");
  EXPECT_NE(toolMode & S_IXUSR, 0u);
  EXPECT_EQ(toolMode & 07000, 0u) << "never setuid";
}

class RarHostileNameTest : public RarUnpackTest, public ::testing::WithParamInterface<std::string> {};

// The hostile entry stands between two harmless ones to pin down where the unpacking stops:
// first.txt stays on disk, and after.txt is not written because the refusal ends the run.
TEST_P(RarHostileNameTest, IsRefusedAndWritesNothingOutside) {
  archivetest::writeRar4(tmp.sub("hostile.rar"), {{"first.txt", S_IFREG | 0644, "kept"},
                                                  {GetParam(), S_IFREG | 0644, "evil"},
                                                  {"after.txt", S_IFREG | 0644, "never"}});
  EXPECT_FALSE(processor.unrar(tmp.sub("hostile.rar"), destination));
  EXPECT_TRUE(log.contains("unrar : Erreur pendant l'extraction du fichier", "ERROR"));
  EXPECT_EQ(archivetest::listTree(destination), (std::map<std::string, std::string>{{"first.txt", "f:kept"}}));
  // The parent of the destination is listed because "../evil.txt" would land there. Sorting is
  // needed as a directory gives its names in no fixed order.
  auto names = archivetest::directoryNames(tmp.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hostile.rar", "out"}));
  EXPECT_FALSE(fileExists("/evil.txt"));
}

// Climbing with either separator, climbing after a harmless first name, and an absolute path. In
// "a/../../evil.txt" the first ".." only leaves "a"; the second one leaves the destination.
INSTANTIATE_TEST_SUITE_P(Names, RarHostileNameTest,
                         ::testing::Values("../evil.txt", "..\\evil.txt", "a/../../evil.txt", "/evil.txt"));

// The archive tries to lay its own way out: links first, then files named through them. Followed,
// "escape/evil.txt" would land in the outside directory and "up/evil.txt" in the destination's
// parent, so both places are checked.
TEST_F(RarUnpackTest, SymlinkEntryNeverLetsALaterEntryWriteOutside) {
  const std::string outside = tmp.sub("outside");
  fs::create_directory(outside);
  archivetest::writeRar4(tmp.sub("links.rar"), {{"escape", S_IFLNK | 0777, outside},
                                                {"up", S_IFLNK | 0777, ".."},
                                                {"escape/evil.txt", S_IFREG | 0644, "evil"},
                                                {"up/evil.txt", S_IFREG | 0644, "evil"}});
  EXPECT_FALSE(processor.unrar(tmp.sub("links.rar"), destination));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fileExists(tmp.sub("evil.txt")));
}

struct RarSpecialCase {
  const char* what;
  RarEntry entry;
  bool needsRoot;  // libarchive could create it only as root: the case proves something then only
};
std::ostream& operator<<(std::ostream& out, const RarSpecialCase& c) { return out << c.what; }

class RarSpecialEntryTest : public RarUnpackTest, public ::testing::WithParamInterface<RarSpecialCase> {};

// Device nodes, FIFOs and sockets are never created, nor links that leave the tree: the
// unpacking fails there, like a name with "..".
TEST_P(RarSpecialEntryTest, IsRefusedAndNeverCreated) {
  if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can create device nodes";
  archivetest::writeRar4(
      tmp.sub("special.rar"),
      {{"first.txt", S_IFREG | 0644, "kept"}, GetParam().entry, {"after.txt", S_IFREG | 0644, "never"}});
  EXPECT_FALSE(processor.unrar(tmp.sub("special.rar"), destination));
  EXPECT_TRUE(log.contains("unrar : Erreur pendant l'extraction du fichier", "ERROR"));
  // The exact comparison also covers parent directories: refusing "app/shadow" or "dev/null" must
  // not leave an empty "app" or "dev" behind.
  EXPECT_EQ(archivetest::listTree(destination), (std::map<std::string, std::string>{{"first.txt", "f:kept"}}));
}

// A target counts from the link's own directory: "../../x" in "a/l" climbs from "a" to the
// destination and then out of it. The last case, "../l1/../x" in "a/b/l", reads as a/x and so
// seems to stay inside, yet it is refused: if l1 were itself a link, the ".." after it would lead
// somewhere else.
INSTANTIATE_TEST_SUITE_P(
    Entries, RarSpecialEntryTest,
    ::testing::Values(RarSpecialCase{"fifo", {"pipe", S_IFIFO | 0644, ""}, false},
                      RarSpecialCase{"socket", {"sock", S_IFSOCK | 0755, ""}, false},
                      RarSpecialCase{"character device", {"dev/null", S_IFCHR | 0666, ""}, true},
                      RarSpecialCase{"block device", {"disk", S_IFBLK | 0660, ""}, true},
                      RarSpecialCase{"absolute link", {"app/shadow", S_IFLNK | 0777, "/etc/shadow"}, false},
                      RarSpecialCase{"link out of the tree", {"a/l", S_IFLNK | 0777, "../../x"}, false},
                      RarSpecialCase{"link out with backslashes", {"a\\l", S_IFLNK | 0777, "..\\..\\x"}, false},
                      RarSpecialCase{"link climbing after a name", {"a/b/l", S_IFLNK | 0777, "../l1/../x"}, false}));

// The counterpart of the refused links. "../f.txt" from "a" ends at the top of the destination,
// which is still inside. Targets written with backslashes come out with slashes, and "a" and "b"
// are created although no entry names them.
TEST_F(RarUnpackTest, LinksThatStayInsideAreCreatedWithSlashes) {
  archivetest::writeRar4(tmp.sub("links.rar"), {{"f.txt", S_IFREG | 0644, "data"},
                                                {"a/l", S_IFLNK | 0777, "../f.txt"},
                                                {"b\\l", S_IFLNK | 0777, "..\\f.txt"},
                                                {"top", S_IFLNK | 0777, "f.txt"}});
  ASSERT_TRUE(processor.unrar(tmp.sub("links.rar"), destination));
  EXPECT_EQ(archivetest::listTree(destination), (std::map<std::string, std::string>{{"f.txt", "f:data"},
                                                                                    {"a", "d"},
                                                                                    {"a/l", "l:../f.txt"},
                                                                                    {"b", "d"},
                                                                                    {"b/l", "l:../f.txt"},
                                                                                    {"top", "l:f.txt"}}));
}

// Here the link was in place before the unpacking, so checking the archive's own entries would not
// reveal it; the directory on disk has to be looked at as well.
TEST_F(RarUnpackTest, LinkAlreadyInTheDestinationIsNotWrittenThrough) {
  REQUIRE_FIXTURES();
  const std::string outside = tmp.sub("outside");
  fs::create_directory(outside);
  fs::create_directory_symlink(outside, destination + "/testdir");
  EXPECT_FALSE(processor.unrar(kFixtures + "/rar.rar", destination));  // holds testdir/test.txt
  EXPECT_TRUE(fs::is_empty(outside));
}

// The limit of the rule against links: it holds below the destination, not for the destination
// path itself, which the caller chose and which may be a link.
TEST_F(RarUnpackTest, DestinationBelowASymlinkedDirectoryWorks) {
  REQUIRE_FIXTURES();
  fs::create_directory_symlink(destination, tmp.sub("via-link"));
  ASSERT_TRUE(processor.unrar(kFixtures + "/rar5_stored.rar", tmp.sub("via-link")));
  EXPECT_TRUE(fileExists(destination + "/helloworld.txt"));
}

}  // namespace

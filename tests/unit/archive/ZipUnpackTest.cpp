/*
 * Runs CTraitementFichier::unzip on small archives built for each test and checks the resulting
 * tree, the log messages and the return value. Most archives are written entry by entry so that
 * names, types and bytes can be ones a normal archiver would not produce; others come from real
 * archivers. Across the failure tests the same contract shows: entries before the failing one
 * stay, later ones are not written, and the failure is logged. Further tests cover progress,
 * permission bits, archives without entries and the mymkdir helper. They share a fixture with a
 * private temporary directory, a log capture and one processor.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "ArchiveTestSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"
#include "base/C_Logger.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using archivetest::ZipEntry;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The paths are built from tmp, so tmp must stay declared before them. The archive path is just a
// name until a test writes a file there.
class ZipUnpackTest : public ::testing::Test {
 protected:
  // Unpacking does not create a missing destination for a top-level file, so it has to exist
  // before the tests run.
  void SetUp() override { fs::create_directory(destination); }

  // Names may hold several levels, since parent directories are created as needed. The tree is
  // always built in the same source directory, so a second call in one test would add to the first
  // tree.
  std::string makeTree(const std::map<std::string, std::string>& files) {
    const std::string source = tmp.sub("source");
    for (const auto& [name, content] : files) {
      fs::create_directories(fs::path(source + "/" + name).parent_path());
      writeFile(source + "/" + name, content);
    }
    return source;
  }

  testsupport::TempDir tmp;
  testsupport::LogCapture log;
  CTraitementFichier processor{archivetest::zipTestSettings()};
  const std::string destination = tmp.sub("out");
  const std::string archive = tmp.sub("package.zip");
};

TEST_F(ZipUnpackTest, UnpacksTheTreeAndReplacesExistingFiles) {
  archivetest::zipTree(makeTree({{"top.txt", "top"}, {"a/b/deep.txt", "deep"}, {"a/empty.txt", ""}}), archive);
  // Longer than the new content, so a file overwritten without being truncated would keep a tail
  // of the old text.
  writeFile(destination + "/top.txt", "an older and longer content");
  ASSERT_TRUE(processor.unzip(archive, destination));
  const auto tree = archivetest::listTree(destination);
  // In a listing "d" is a directory and "f:" precedes a file's content. The empty file must appear
  // too, as "f:" with nothing after it.
  EXPECT_EQ(tree,
            (std::map<std::string, std::string>{
                {"top.txt", "f:top"}, {"a", "d"}, {"a/b", "d"}, {"a/b/deep.txt", "f:deep"}, {"a/empty.txt", "f:"}}));
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::unzip", "DEBUG"));
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::extractZIP", "DEBUG"));
}

// The directories already exist when their own entries come, because the file before them needed
// them. An ERROR line is logged for this, yet unzip succeeds, so an ERROR line alone does not mean
// that the unpacking failed.
TEST_F(ZipUnpackTest, DirectoryEntriesAfterTheirFilesStillUnpack) {
  archivetest::writeZip(archive, {{"d/sub/f.txt", "late"}, {"d/", ""}, {"d/sub/", ""}});
  ASSERT_TRUE(processor.unzip(archive, destination));
  EXPECT_EQ(readFile(destination + "/d/sub/f.txt"), "late");
  EXPECT_TRUE(log.contains("Erreur mymkdir : Erreur de création de répertoire '183'", "ERROR"));
}

// On Linux a backslash is an ordinary character in a file name. Without the conversion a single
// top-level file called win\sub\file.txt would appear, which the last check rules out. A trailing
// backslash marks a directory, as a trailing slash does.
TEST_F(ZipUnpackTest, BackslashesInStoredNamesAreSeparators) {
  archivetest::writeZip(archive, {{"win\\sub\\file.txt", "from windows"}, {"win\\dir\\", ""}});
  ASSERT_TRUE(processor.unzip(archive, destination));
  EXPECT_EQ(readFile(destination + "/win/sub/file.txt"), "from windows");
  EXPECT_TRUE(fs::is_directory(destination + "/win/dir"));
  EXPECT_EQ(archivetest::directoryNames(destination), std::vector<std::string>{"win"});
}

TEST_F(ZipUnpackTest, FileThatCannotBeCreatedFailsTheUnpacking) {
  // A directory stands where the file should go: making its directories does not help.
  fs::create_directories(destination + "/a/b");
  archivetest::writeZip(archive, {{"a/b", "cannot be written"}, {"after.txt", "after"}});
  EXPECT_FALSE(processor.unzip(archive, destination));
  EXPECT_TRUE(
      log.contains("do_extract_currentfile : Erreur ouverture fichier courant '" + destination + "/a/b'", "ERROR"));
  EXPECT_TRUE(log.contains("unzip : Erreur à la décompression du fichier '" + archive + "'", "ERROR"));
  // The entry after the failing one must not be written: unpacking stops at the first failure.
  EXPECT_FALSE(fileExists(destination + "/after.txt"));
}

// The destination itself must not be created as a side effect of the failure.
TEST_F(ZipUnpackTest, TopLevelFileIntoAMissingDestinationFails) {
  archivetest::writeZip(archive, {{"top.txt", "x"}});
  const std::string missing = tmp.sub("missing");
  EXPECT_FALSE(processor.unzip(archive, missing));
  EXPECT_TRUE(log.contains("do_extract_currentfile : Erreur ouverture fichier courant '" + missing + "/top.txt'"));
  EXPECT_FALSE(fs::exists(missing));
}

class ZipHostileNameTest : public ZipUnpackTest, public ::testing::WithParamInterface<std::string> {};

// The hostile name stands between two harmless ones, which shows both that the earlier entry is
// kept and that nothing after the refusal is written.
TEST_P(ZipHostileNameTest, IsRefusedAndWritesNothingOutside) {
  archivetest::writeZip(archive, {{"first.txt", "kept"}, {GetParam(), "evil"}, {"after.txt", "never"}});
  EXPECT_FALSE(processor.unzip(archive, destination));
  EXPECT_EQ(readFile(destination + "/first.txt"), "kept");
  EXPECT_FALSE(fileExists(destination + "/after.txt"));
  EXPECT_TRUE(log.contains("unzip : Erreur à la décompression du fichier '" + archive + "'", "ERROR"));
  // Nothing beside the destination and the archive, nothing below the destination but the first file.
  auto names = archivetest::directoryNames(tmp.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out", "package.zip"}));
  EXPECT_EQ(archivetest::listTree(destination), (std::map<std::string, std::string>{{"first.txt", "f:kept"}}));
}

// Both separators are covered. The name "a/.." leads back to the destination itself and not
// outside, and it is refused as well, so the rule is stricter than staying inside the tree.
INSTANTIATE_TEST_SUITE_P(Names, ZipHostileNameTest,
                         ::testing::Values("../evil.txt", "a/../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt",
                                           "..", "a/..", "../", "sub/../../out2/evil.txt"));

TEST_F(ZipUnpackTest, EntryPathBeyondTheBufferFailsCleanly) {
  // Output path = destination + '/' + name: 259 characters fit, 260 do not.
  const size_t room = 259 - destination.size() - 1;
  // Builds a name of exactly the given length from directories of 99 characters, because a single
  // component of that length could pass the file system's own limit. For 238 the loop adds two
  // directories with their slashes, 200 characters, and the file name takes the last 38. The loop
  // stops while 1 to 100 characters are left, so the file name is never empty.
  auto nameOfLength = [](size_t length) {
    std::string name;
    while (name.size() + 100 < length) name += std::string(99, 'd') + "/";
    return name + std::string(length - name.size(), 'f');
  };
  const std::string fitting = nameOfLength(room);
  const std::string tooLong = nameOfLength(room + 1);
  archivetest::writeZip(archive, {{fitting, "fits"}, {tooLong, "too long"}});
  EXPECT_FALSE(processor.unzip(archive, destination));
  EXPECT_EQ(readFile(destination + "/" + fitting), "fits");
  EXPECT_FALSE(fileExists(destination + "/" + tooLong));
  EXPECT_TRUE(log.contains("do_extract_currentfile : Chemin trop long '" + destination + "/" + tooLong + "'", "ERROR"));
}

TEST_F(ZipUnpackTest, CorruptedEntryDataFails) {
  std::string content;
  // The varied numbers keep the compressed data long enough to reach past the bytes damaged below.
  for (int i = 0; i < 20000; ++i) content += std::to_string(i * 7919 % 1000) + ",";
  archivetest::zipTree(makeTree({{"data.csv", content}}), archive);
  std::string bytes = readFile(archive);
  // Damage the middle of the compressed data (the local header and name come first).
  for (size_t i = 200; i < 260; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  writeFile(archive, bytes);
  EXPECT_FALSE(processor.unzip(archive, destination));
  // Just the start of the message is checked, as the rest depends on where the damage is noticed.
  EXPECT_TRUE(log.contains("do_extract_currentfile : Erreur ", "ERROR"));
  EXPECT_TRUE(log.contains("unzip : Erreur à la décompression du fichier '" + archive + "'", "ERROR"));
}

// A missing file and a file that is no archive give the same message: both fail at opening, before
// an entry is read.
TEST_F(ZipUnpackTest, MissingOrForeignArchiveCannotBeOpened) {
  EXPECT_FALSE(processor.unzip(tmp.sub("missing.zip"), destination));
  EXPECT_TRUE(
      log.contains("unzip : Erreur Ouverture fichier zip '" + tmp.sub("missing.zip") + "' impossible...", "ERROR"));
  writeFile(tmp.sub("text.zip"), "this is not an archive");
  EXPECT_FALSE(processor.unzip(tmp.sub("text.zip"), destination));
  EXPECT_TRUE(log.contains("unzip : Erreur Ouverture fichier zip '" + tmp.sub("text.zip") + "' impossible..."));
}

TEST_F(ZipUnpackTest, ExecuteBitsOfAZipMadeOnUnixAreKept) {
  const std::string source = makeTree({{"bin/run.sh", "#!/bin/sh\n"}, {"data.txt", "data"}, {"bin/suid", "s"}});
  ::chmod((source + "/bin/run.sh").c_str(), 0755);
  ::chmod((source + "/data.txt").c_str(), 0644);
  ::chmod((source + "/bin/suid").c_str(), 04755);
  archivetest::zipTree(source, archive);
  ASSERT_TRUE(processor.unzip(archive, destination));
  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The stored mode decides whether the file is executable, and the process mask decides the rest.
  // With a mask of 002 the stored 0755 comes out as 0775, and the plain file as 0664.
  EXPECT_EQ(archivetest::fileMode(destination + "/bin/run.sh") & 07777, 0777u & ~mask);
  EXPECT_EQ(archivetest::fileMode(destination + "/data.txt") & 07777, 0666u & ~mask);
  EXPECT_EQ(archivetest::fileMode(destination + "/bin/suid") & 07000, 0u);
  EXPECT_NE(archivetest::fileMode(destination + "/bin/suid") & S_IXUSR, 0u);
}

TEST_F(ZipUnpackTest, ArchiveWithoutEntriesSucceedsAndLeavesTheProgressWhereItWas) {
  // The end record alone (22 bytes, as zip and Python write an empty archive), with a comment,
  // and behind a leading stub (as in self-extracting packages).
  archivetest::writeZip(tmp.sub("bare.zip"), {});
  const std::string bare = readFile(tmp.sub("bare.zip"));
  ASSERT_EQ(bare.size(), 22u);
  // The last two bytes of the record hold the comment length, low byte first. They are replaced by
  // 4 and followed by the four letters. The explicit length 6 is needed because the literal
  // contains a null byte, where a plain conversion would stop.
  const std::string commented = bare.substr(0, 20) + std::string("\x04\x00note", 6);
  for (const std::string& bytes : {bare, commented, "stub" + bare}) {
    writeFile(archive, bytes);
    CMajElement element;
    element.setProgress(25);
    element.setProgressMax(60);
    processor.setElement(&element);
    log.clear();
    EXPECT_TRUE(processor.unzip(archive, destination)) << bytes.size();
    EXPECT_TRUE(archivetest::directoryNames(destination).empty());
    // With no entry there is no step, so the value stays at 25 and does not jump to the maximum of
    // 60.
    EXPECT_EQ(element.getProgress(), 25);
    EXPECT_FALSE(log.contains("", "ERROR"));
  }
  // The elements lived inside the loop, so the processor must not be left pointing at the last
  // one.
  processor.setElement(nullptr);
}

TEST_F(ZipUnpackTest, GarbageLikeAnEmptyArchiveIsNotOpened) {
  archivetest::writeZip(tmp.sub("bare.zip"), {});
  const std::string bare = readFile(tmp.sub("bare.zip"));
  // Returns a copy of the valid empty archive with one byte changed, so that each case built with
  // it differs from an accepted file in a single field.
  auto withByte = [&bare](size_t at, char value) {
    std::string bytes = bare;
    bytes[at] = value;
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one entry announced", withByte(10, 1)},
      {"a central directory offset", withByte(16, 1)},
      {"a comment longer than the file", withByte(20, 1)},
      {"bytes after the record", bare + "x"},
      {"no signature", std::string(22, '\0')},
      {"a truncated record", bare.substr(0, 21)},
  };
  for (const auto& c : cases) {
    writeFile(archive, c.bytes);
    EXPECT_FALSE(processor.unzip(archive, destination)) << c.what;
  }
  // The log is not cleared between the cases, so the total must match their number: one message
  // for each refused archive. The check inside the loop tells which case was opened by mistake.
  EXPECT_EQ(log.count("unzip : Erreur Ouverture fichier zip '" + archive + "' impossible..."), std::size(cases));
}

// The entry's third field is its Unix mode, whose type bits make it a device, FIFO, socket or
// link. For a link the entry's content is the target.
struct SpecialEntryCase {
  const char* what;
  ZipEntry entry;
};
// Gives the test framework a readable label in place of a dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const SpecialEntryCase& c) { return out << c.what; }

class ZipSpecialEntryTest : public ZipUnpackTest, public ::testing::WithParamInterface<SpecialEntryCase> {};

// Device nodes, FIFOs and sockets are never created, nor links that leave the tree: the
// unpacking fails there, like a name with "..".
TEST_P(ZipSpecialEntryTest, IsRefusedAndFailsTheUnpacking) {
  const ZipEntry& entry = GetParam().entry;
  archivetest::writeZip(archive, {{"first.txt", "kept"}, entry, {"after.txt", "never"}});
  EXPECT_FALSE(processor.unzip(archive, destination));
  EXPECT_TRUE(log.contains("do_extract_currentfile : Nom de fichier refusé '" + entry.name + "'", "ERROR"));
  EXPECT_TRUE(log.contains("unzip : Erreur à la décompression du fichier '" + archive + "'", "ERROR"));
  EXPECT_EQ(readFile(destination + "/first.txt"), "kept");
  EXPECT_FALSE(fileExists(destination + "/after.txt"));
  // Either no type at all or a regular file is accepted at the refused path; a device, FIFO,
  // socket or link there is a failure.
  const uint32_t type = archivetest::fileMode(destination + "/" + entry.name) & S_IFMT;
  EXPECT_TRUE(type == 0 || type == S_IFREG) << std::oct << type;
}

// The target ../../x is seen from the link's directory: from a/ the first step reaches the
// destination and the second leaves it.
INSTANTIATE_TEST_SUITE_P(
    Entries, ZipSpecialEntryTest,
    ::testing::Values(SpecialEntryCase{"fifo", {"pipe", "", S_IFIFO | 0644}},
                      SpecialEntryCase{"character device", {"dev/null", "", S_IFCHR | 0666}},
                      SpecialEntryCase{"block device", {"disk", "", S_IFBLK | 0660}},
                      SpecialEntryCase{"socket", {"sock", "", S_IFSOCK | 0755}},
                      SpecialEntryCase{"absolute link", {"app/shadow", "/etc/shadow", S_IFLNK | 0777}},
                      SpecialEntryCase{"link out of the tree", {"a/l", "../../x", S_IFLNK | 0777}},
                      SpecialEntryCase{"link with backslashes out of the tree", {"a/l", "..\\..\\x", S_IFLNK | 0777}}));

// The target ../f.txt of sub/up climbs one level and is still inside the tree, so it is accepted
// although it contains "..". No link is created: the file holds the target as text, and the
// listing marks it executable with "+x".
TEST_F(ZipUnpackTest, LinksThatStayInsideComeOutAsFilesHoldingTheirTarget) {
  // Made by a real archiver that stores links as links.
  const std::string source = makeTree({{"f.txt", "data"}, {"sub/g.txt", "g"}});
  fs::create_symlink("f.txt", source + "/l");
  fs::create_symlink("../f.txt", source + "/sub/up");
  ASSERT_EQ(testsupport::run("bsdtar --format zip -cf " + archivetest::shellQuote(archive) + " -C " +
                             archivetest::shellQuote(source) + " f.txt l sub"),
            0);
  ASSERT_TRUE(processor.unzip(archive, destination));
  EXPECT_EQ(
      archivetest::listTree(destination),
      (std::map<std::string, std::string>{
          {"f.txt", "f:data"}, {"l", "f+x:f.txt"}, {"sub", "d"}, {"sub/g.txt", "f:g"}, {"sub/up", "f+x:../f.txt"}}));
}

// The same refusal as for the absolute link in the table, but with the mode and target stored by a
// real archiver.
TEST_F(ZipUnpackTest, RealArchiveWithALinkToAnAbsolutePathFails) {
  const std::string source = makeTree({{"app/run", "run"}});
  fs::create_symlink("/etc/shadow", source + "/app/shadow");
  ASSERT_EQ(testsupport::run("bsdtar --format zip -cf " + archivetest::shellQuote(archive) + " -C " +
                             archivetest::shellQuote(source) + " app"),
            0);
  EXPECT_FALSE(processor.unzip(archive, destination));
  EXPECT_TRUE(log.contains("do_extract_currentfile : Nom de fichier refusé 'app/shadow'", "ERROR"));
}

TEST_F(ZipUnpackTest, NameWithALineFeedCannotForgeALogLine) {
  const std::string name = "../evil\n2026-01-01 ERROR forged line";
  archivetest::writeZip(archive, {{name, "evil"}});
  EXPECT_FALSE(processor.unzip(archive, destination));
  // The line feed must appear as the four characters \x0A, which keeps the whole name on one log
  // line.
  EXPECT_TRUE(log.contains("Nom de fichier refusé '../evil\\x0A2026-01-01 ERROR forged line'", "ERROR"));
  for (const testsupport::LogLine& line : log.lines()) {
    EXPECT_EQ(line.message.find('\n'), std::string::npos) << line.message;
  }
}

TEST_F(ZipUnpackTest, ProgressStepsOverTheEntries) {
  archivetest::writeZip(archive, {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}});
  CMajElement element;
  element.setProgress(40);
  element.setProgressMax(90);
  processor.setElement(&element);
  auto probe = std::make_shared<archivetest::ProgressProbe>(element);
  // The probe is an appender, so it looks at the progress when a line is logged. It must be
  // removed before the local element ends, because the named logger outlives the test.
  log4cxx::Logger::getLogger(C_Logger::kLoggerName)->addAppender(probe);
  const bool result = processor.unzip(archive, destination);
  log4cxx::Logger::getLogger(C_Logger::kLoggerName)->removeAppender(probe);
  EXPECT_TRUE(result);
  // These are the values before each of the four entries: 40, then 40 + 50 / 4 = 52.5 cut to 52,
  // then 65 and 77. The last step to 90 is read from the element itself.
  EXPECT_EQ(probe->seen, (std::vector<int32_t>{40, 52, 65, 77}));
  EXPECT_EQ(element.getProgress(), 90);
}

struct MymkdirCase {
  const char* what;
  std::string entryName;
  bool precreate;  // the directory exists already
  bool expected;
  std::string created;  // relative path that exists afterwards ("" for none)
};
std::ostream& operator<<(std::ostream& out, const MymkdirCase& c) { return out << c.what; }

class MymkdirTest : public ZipUnpackTest, public ::testing::WithParamInterface<MymkdirCase> {};

TEST_P(MymkdirTest, CreatesOneLevel) {
  const MymkdirCase& c = GetParam();
  if (c.precreate) fs::create_directories(destination + "/" + c.created);
  // A directory that already exists gives false, like a missing parent: true means that this call
  // created it.
  EXPECT_EQ(processor.mymkdir(c.entryName, destination), c.expected) << c.what;
  if (!c.created.empty()) {
    EXPECT_TRUE(fs::is_directory(destination + "/" + c.created)) << c.what;
  }
  // The second message names the directory without its trailing slash, so "sub/" is expected as
  // "sub". An empty name is left out because size() - 1 would wrap around.
  if (!c.expected && !c.entryName.empty()) {
    EXPECT_TRUE(log.contains("Erreur mymkdir : Erreur de création de répertoire '", "ERROR")) << c.what;
    EXPECT_TRUE(log.contains(
        "Erreur  mymkdir : Répertoire '" + destination + "/" + c.entryName.substr(0, c.entryName.size() - 1) + "'",
        "ERROR"))
        << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MymkdirTest,
                         ::testing::Values(MymkdirCase{"new level", "sub/", false, true, "sub"},
                                           MymkdirCase{"existing", "sub/", true, false, "sub"},
                                           MymkdirCase{"missing parent", "no/sub/", false, false, ""}));

// An empty name returns false like the other failures, but without an error line.
TEST_F(ZipUnpackTest, MymkdirOfAnEmptyNameCreatesNothing) {
  EXPECT_FALSE(processor.mymkdir("", destination));
  EXPECT_TRUE(archivetest::directoryNames(destination).empty());
  EXPECT_FALSE(log.contains("Erreur mymkdir"));
}

// A link planted where an entry goes is removed and the entry written in its place: the file the
// link leads to stays as it was.
TEST_F(ZipUnpackTest, AnEntryIsNeverWrittenThroughALinkInItsPlace) {
  // A second temporary directory keeps the link's target outside the destination and out of the
  // tree that the archive is made from.
  testsupport::TempDir outside;
  writeFile(outside.sub("secret"), "secret\n");
  fs::create_directories(destination + "/a");
  fs::create_symlink(outside.sub("secret"), destination + "/a/b.txt");
  archivetest::zipTree(makeTree({{"a/b.txt", "entry"}}), archive);
  ASSERT_TRUE(processor.unzip(archive, destination));
  EXPECT_FALSE(fs::is_symlink(destination + "/a/b.txt"));
  EXPECT_EQ(readFile(destination + "/a/b.txt"), "entry");
  EXPECT_EQ(readFile(outside.sub("secret")), "secret\n");
  EXPECT_TRUE(log.contains("'" + destination + "/a/b.txt' n'est pas un fichier ordinaire (lien symbolique) : supprimé",
                           "WARN"));
}

}  // namespace

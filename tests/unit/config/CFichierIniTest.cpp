/*
 * Checks an INI document that is loaded from a file, read by section and key, and saved to disk by
 * each write. The tests build a file in a temporary directory, change it through the document,
 * then compare the exact bytes on disk with the values still in memory. Together they fix how
 * lines are parsed, how awkward values are quoted so that they survive a reload, and where a new
 * key goes. They also fix when a save may be skipped, and that a failed save loses neither the old
 * file nor the change in memory.
 */
#include "config/CFichierIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A save replaces the file by a new one (a rename): the inode tells whether a save wrote it.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  // 0 stands for a file that is not there.
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The starting text makes a read that never touches its output visible: a missing key must give
// the empty default, not "unchanged".
std::string valueOf(const CFichierIni& ini, const std::string& section, const std::string& key, size_t capacity = 256) {
  std::string value = "unchanged";
  ini.getString(section, key, "", value, capacity);
  return value;
}

TEST(CFichierIni, FindsKeysWithoutRegardToCaseAndStripsQuotesThenSpaces) {
  TempDir dir;
  writeFile(dir.sub("s.dat"), "[Telechargement]\n;x\nKEY = 'a b '\n");
  CFichierIni ini;
  ASSERT_TRUE(ini.load(dir.sub("s.dat")));
  std::string value;
  // The order matters for 'a b ': the quotes go first, then the space they protected, which leaves
  // the 3 characters of "a b". Single quotes therefore do not preserve outer spaces.
  EXPECT_EQ(ini.getString("TELECHARGEMENT", "key", nullptr, value, 256), 3u);
  EXPECT_EQ(value, "a b");
}

TEST(CFichierIni, WritingKeepsUntouchedLinesByteForByteAndAddsTheKeyFirst) {
  TempDir dir;
  const std::string original = "; heading\r\n[Telechargement]\r\n;x\nKEY = 'a b '\n\n  OTHER=1\t\n";
  writeFile(dir.sub("s.dat"), original);
  CFichierIni ini;
  ASSERT_TRUE(ini.load(dir.sub("s.dat")));
  ini.writeString("TELECHARGEMENT", "FERMETURE", "FIN_OK");
  // The carriage returns of the first two lines are gone, since line ends are dropped on reading
  // and written back as LF. Everything else on untouched lines stays: the spaces around the equals
  // sign, the blank line, the indentation and the tab.
  EXPECT_EQ(readFile(dir.sub("s.dat")),
            "; heading\n[Telechargement]\nFERMETURE=FIN_OK\n;x\nKEY = 'a b '\n\n  OTHER=1\t\n");
  // A key found without regard to case is replaced where it stands. Its line is written afresh,
  // without the old indentation and tab, and the name stays OTHER although the call says other.
  ini.writeString("TELECHARGEMENT", "other", "2");
  EXPECT_NE(readFile(dir.sub("s.dat")).find("\nOTHER=2\n"), std::string::npos);
}

// Each value as it must read back, and its line in the file: values the reader leaves alone
// are written as they are; the others double-quoted, with \\, \r and \n escaped.
TEST(CFichierIni, EveryValueReadsBackExactlyAsItWasWritten) {
  // Quoting is used only where plain text would read back differently: outer spaces or tabs, a
  // surrounding pair of quotes, or a line break. Backslashes are doubled only inside such quotes,
  // so C:\new\x stays plain while "back\slash " needs both. Inner double quotes are not escaped,
  // because the reader takes off just the outer pair.
  const struct {
    const char* value;
    const char* line;
  } cases[] = {
      {"pkg/2.0/2.0.zip.001", "K=pkg/2.0/2.0.zip.001"},
      {"", "K="},
      {"C:\\new\\x", "K=C:\\new\\x"},
      {"a 'b' \"c\"", "K=a 'b' \"c\""},
      {"'", "K='"},
      {"pkg/a ", "K=\"pkg/a \""},
      {" pkg/a", "K=\" pkg/a\""},
      {"\tpkg/a\t", "K=\"\tpkg/a\t\""},
      {"'quoted'", "K=\"'quoted'\""},
      {"\"quoted\"", "K=\"\"quoted\"\""},
      {"pkg/a\r", "K=\"pkg/a\\r\""},
      {"two\nlines", "K=\"two\\nlines\""},
      {"back\\slash ", "K=\"back\\\\slash \""},
      {"\\n ", "K=\"\\\\n \""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    CFichierIni writer;
    // The first pass finds no file, so the result is not checked. Later passes load the previous
    // case's file, which makes each write also a replacement of the only key.
    writer.load(dir.sub("s.dat"));
    writer.writeString("S", "K", c.value);
    EXPECT_EQ(readFile(dir.sub("s.dat")), "[S]\n" + std::string(c.line) + "\n") << c.value;
    // A second document proves what reached the disk; the writer below proves that its memory
    // agrees without a reload.
    CFichierIni reader;
    ASSERT_TRUE(reader.load(dir.sub("s.dat")));
    EXPECT_EQ(valueOf(reader, "S", "K", 4096), c.value) << c.line;
    EXPECT_EQ(valueOf(writer, "S", "K", 4096), c.value) << c.line;
  }
}

// Files as they stand, and what their keys read.
TEST(CFichierIni, ExistingLinesReadAsBefore) {
  struct Read {
    const char* section;
    const char* key;
    const char* value;
  };
  const struct {
    const char* what;
    const char* content;
    std::vector<Read> reads;
  } cases[] = {
      {"quoted values", "[S]\nD=\"a b\"\nQ='c d '\nP= e \n", {{"S", "D", "a b"}, {"S", "Q", "c d"}, {"S", "P", "e"}}},
      {"key lines before the first header stay text, no final line end",
       "KEY=1\n[S]\nA=2",
       {{"", "KEY", ""}, {"S", "KEY", ""}, {"S", "A", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir.sub("s.dat"), c.content);
    CFichierIni ini;
    ASSERT_TRUE(ini.load(dir.sub("s.dat")));
    for (const Read& read : c.reads) EXPECT_EQ(valueOf(ini, read.section, read.key), read.value) << read.key;
  }
}

TEST(CFichierIni, SeveralKeysAreWrittenInOneSave) {
  TempDir dir;
  writeFile(dir.sub("s.dat"), "[S]\nA=1\n");
  CFichierIni ini;
  ini.load(dir.sub("s.dat"));
  // A is replaced in place, B is new and goes directly under the header, and the pair with an
  // empty key is skipped.
  ini.writeStrings("S", {{"A", "2"}, {"B", " 3"}, {"", "ignored"}});
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[S]\nB=\" 3\"\nA=2\n");
  // With the write permission removed, the file must keep its old content while both new values
  // can still be read from memory.
  testsupport::run("chmod a-w " + dir.sub("s.dat"));
  ini.writeStrings("S", {{"A", "4"}, {"B", "5"}});
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[S]\nB=\" 3\"\nA=2\n");
  EXPECT_EQ(valueOf(ini, "S", "A"), "4");
  EXPECT_EQ(valueOf(ini, "S", "B"), "5");
}

TEST(CFichierIni, ValuesAreCutToTheCapacity) {
  TempDir dir;
  writeFile(dir.sub("s.dat"), "[S]\nK=abcdefg\n");
  CFichierIni ini;
  ini.load(dir.sub("s.dat"));
  std::string value;
  // The capacity counts a terminator, as in a C buffer: 5 leaves room for the 4 characters "abcd".
  EXPECT_EQ(ini.getString("S", "K", nullptr, value, 5), 4u);
  EXPECT_EQ(value, "abcd");
  std::string untouched = "x";
  // A capacity of 1 has room for the terminator alone, so nothing is copied and the output keeps
  // its former text.
  EXPECT_EQ(ini.getString("S", "K", nullptr, untouched, 1), 0u);
  EXPECT_EQ(untouched, "x");
  EXPECT_EQ(valueOf(ini, "S", "missing"), "");
}

TEST(CFichierIni, HostileLinesAreReadInPiecesAndKeepTheirBytes) {
  TempDir dir;
  const std::string longValue(5000, 'v');
  std::string content = "[S]\nLONG=" + longValue + "\nNUL=a";
  // The zero byte is pushed separately because appending a literal would stop at it.
  content.push_back('\0');
  content += "b\nLAST=z";
  writeFile(dir.sub("s.dat"), content);
  CFichierIni ini;
  ASSERT_TRUE(ini.load(dir.sub("s.dat")));
  // A line is read in pieces of at most 4095 characters. The first piece includes "LONG=", 5
  // characters, so 4090 are left for the value although the capacity would allow more.
  EXPECT_EQ(valueOf(ini, "S", "LONG", 8192), std::string(4095 - 5, 'v'));
  EXPECT_EQ(valueOf(ini, "S", "NUL"), std::string("a\0b", 3));
  EXPECT_EQ(valueOf(ini, "S", "LAST"), "z");
  ini.writeString("S", "NEW", "1");
  // The length 8 is given so that the search text includes the zero byte and what follows it.
  EXPECT_NE(readFile(dir.sub("s.dat")).find(std::string("NUL=a\0b\n", 8)), std::string::npos);
}

TEST(CFichierIni, NullKeyRemovesTheSectionAndNullValueTheKey) {
  TempDir dir;
  writeFile(dir.sub("s.dat"), "[A]\nX=1\nY=2\n[B]\nZ=3\n");
  CFichierIni ini;
  ini.load(dir.sub("s.dat"));
  // A null value removes the key, unlike an empty one, which is written as "K=".
  ini.writeString("A", "X", nullptr);
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[A]\nY=2\n[B]\nZ=3\n");
  // A null key removes the header and the lines left under it; the section name matches without
  // regard to case here too.
  ini.writeString("a", nullptr, nullptr);
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[B]\nZ=3\n");
  // An empty section or key name is not a wildcard: both calls leave the file as it was.
  ini.writeString("", "K", "v");
  ini.writeString("B", "", "v");
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[B]\nZ=3\n");
}

TEST(CFichierIni, MissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
  TempDir dir;
  CFichierIni ini;
  // A failed load still remembers the path, which is why the write below can create the file.
  EXPECT_FALSE(ini.load(dir.sub("absent.dat")));
  EXPECT_EQ(valueOf(ini, "TELECHARGEMENT", "FERMETURE"), "");
  ini.writeString("TELECHARGEMENT", "FERMETURE", "PARTIELLE");
  EXPECT_EQ(readFile(dir.sub("absent.dat")), "[TELECHARGEMENT]\nFERMETURE=PARTIELLE\n");
}

TEST(CFichierIni, AnUnwritableFileKeepsTheMemoryChange) {
  TempDir dir;
  // A directory under the file's name makes the save fail.
  testsupport::run("mkdir " + dir.sub("state.dat"));
  CFichierIni ini;
  ini.load(dir.sub("state.dat"));
  ini.writeString("S", "K", "v");
  EXPECT_FALSE(ini.save());
  EXPECT_EQ(valueOf(ini, "S", "K"), "v");
}

TEST(CFichierIni, SavingReplacesTheFileAtOnceAndLeavesAReadOnlyFileAsItWas) {
  TempDir dir;
  writeFile(dir.sub("s.dat"), "[S]\nK=1\n");
  CFichierIni ini;
  ini.load(dir.sub("s.dat"));
  ini.writeString("S", "K", "2");
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[S]\nK=2\n");
  // The new content passes through a temporary file beside the target; none may be left behind,
  // whether the save succeeds or is refused.
  EXPECT_FALSE(testsupport::fileExists(dir.sub("s.dat.tmp")));
  testsupport::run("chmod a-w " + dir.sub("s.dat"));
  ini.writeString("S", "K", "3");
  // The write above has already tried to save; this explicit call makes the failure visible.
  EXPECT_FALSE(ini.save());
  EXPECT_EQ(readFile(dir.sub("s.dat")), "[S]\nK=2\n");
  EXPECT_FALSE(testsupport::fileExists(dir.sub("s.dat.tmp")));
  std::string value;
  ini.getString("S", "K", nullptr, value, 16);
  EXPECT_EQ(value, "3");
}

TEST(CFichierIni, ASaveThatWouldRewriteTheFileAsThisDocumentLastSavedItWritesNothing) {
  TempDir dir;
  const std::string path = dir.sub("s.dat");
  writeFile(path, "[S]\nK=1\n");
  CFichierIni ini;
  ini.load(path);
  // The loaded file was not saved by this document: its first save writes, even without a change.
  const ino_t loaded = inodeOf(path);
  ini.writeString("S", "K", "1");
  const ino_t saved = inodeOf(path);
  // The old file still exists when its replacement is created, so the two cannot share an inode
  // number.
  EXPECT_NE(saved, loaded);
  // Three ways to save the same content: one key, a list of keys and a direct call. None may
  // replace the file.
  ini.writeString("S", "K", "1");
  ini.writeStrings("S", {{"K", "1"}});
  EXPECT_TRUE(ini.save());
  EXPECT_EQ(inodeOf(path), saved);
  EXPECT_EQ(readFile(path), "[S]\nK=1\n");
  ini.writeString("S", "K", "2");
  EXPECT_NE(inodeOf(path), saved);
  EXPECT_EQ(readFile(path), "[S]\nK=2\n");
}

TEST(CFichierIni, AFileChangedOrRemovedBehindTheDocumentIsWrittenAgainByAnUnchangedSave) {
  struct Case {
    const char* name;
    const char* change;  // shell command on the saved file, "{}" for its path
  };
  // "rewritten" has the same size as the saved file, 8 bytes, so comparing sizes would not notice
  // it. The others change the size or remove the file.
  for (const Case& c : {Case{"rewritten", "printf '[S]\\nK=9\\n' > {}"}, Case{"cut", "printf '[S]\\nK=' > {}"},
                        Case{"grown", "printf 'X=1\\n' >> {}"}, Case{"removed", "rm {}"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.sub("s.dat");
    CFichierIni ini;
    ini.load(path);
    ini.writeString("S", "K", "1");
    std::string command = c.change;
    command.replace(command.find("{}"), 2, path);
    testsupport::run(command);
    // The value equals the one in memory, so only the state of the file can cause this write. The
    // result is the document's own content; the outside change is not merged.
    ini.writeString("S", "K", "1");
    EXPECT_EQ(readFile(path), "[S]\nK=1\n");
  }
}

}  // namespace

// ondravel-publish --delta: the zchunk form of every package, served and in the local source, the
// index lines that name it, ZIPs packed so that unchanged files keep their bytes, and the warning
// for solid 7z packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "HostProgram.h"
#include "UpdateServer.h"

namespace {

using namespace testsupport;

// Publishes small depots with --delta and checks the zchunk files and index lines that come out,
// with zchunk's own command-line tools as the second reading. A test writes its depot below the
// fixture's temporary folder, runs the publisher through publish(), which keeps what was printed
// in publish.out, and then reads the results back from disk. lineOf() picks one version's line out
// of an index and splitWords() cuts it into the fields that are compared with what zck_read_header
// and unzck say of the same file.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class PublishDelta : public ::testing::Test {
 protected:
  // The depot goes in front as the positional argument, so a test gives the options alone. The
  // vector is taken by value because it is changed here.
  int publish(std::vector<std::string> options) {
    options.insert(options.begin(), dir.sub("depot"));
    return runPublisher(options, dir.sub("publish.out"));
  }
  std::string output() const { return readFile(dir.sub("publish.out")); }
  // The index line of a version that starts with keyword, or "".
  static std::string lineOf(const std::string& index, const std::string& version, const std::string& keyword) {
    bool inVersion = false;
    for (const std::string& line : linesOf(index)) {
      // The flag follows the last version line seen, so a keyword line counts for the version
      // above it. The blank after the version matters: "version 1.1 " does not match a line
      // "version 1.10 0 0 whole".
      if (line.rfind("version ", 0) == 0) inVersion = line.rfind("version " + version + " ", 0) == 0;
      if (inVersion && line.rfind(keyword + " ", 0) == 0) return line;
    }
    return "";
  }

  TempDir dir;
};

const std::string kBig(200000, 'b');

TEST_F(PublishDelta, EveryPackageHasItsZchunkFormNamedByTheIndex) {
  writeDepot(dir.sub("depot"), {{"1.0", {{"a", "a0"}, {"big", kBig}}, "", false, 0, ""},
                                {"1.1", {{"a", "a1"}, {"big", kBig}}, "", false, 0, ""}});
  ASSERT_EQ(publish({"--server", dir.sub("server"), "--local", dir.sub("local"), "--application", "App", "--delta"}), 0)
      << output();
  const std::string served = dir.sub("server/html/updates");
  const std::string serverIndex = readFile(served + "/IndexVersion");
  const std::string localIndex = readFile(dir.sub("local/liste.txt.index"));
  struct Row {
    const char* version;
    std::string index;
    std::string name;
    std::string path;
  };
  const Row rows[] = {
      {"1.0", serverIndex, "pkg/1.0/1.0.zip.zck", served + "/pkg/1.0/1.0.zip.zck"},
      {"1.1", serverIndex, "pkg/1.1/1.1.zip.zck", served + "/pkg/1.1/1.1.zip.zck"},
      {"1.0", localIndex, "inter1_0.zip.zck", dir.sub("local/inter1_0.zip.zck")},
      {"1.1", localIndex, "inter1_1.zip.zck", dir.sub("local/inter1_1.zip.zck")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The fields are the keyword, the name, the file size, the header size and the header
    // checksum. The assertion on five of them guards the indexing up to fields[4].
    const std::vector<std::string> fields = splitWords(lineOf(row.index, row.version, "zchunk"));
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[1], row.name);
    EXPECT_EQ(fields[2], std::to_string(std::filesystem::file_size(row.path)));
    // zchunk's own reading of the file names the same header.
    const std::string header = dir.sub("header.txt");
    ASSERT_EQ(run("zck_read_header " + shellQuote(row.path) + " > " + shellQuote(header)), 0);
    const std::string said = readFile(header);
    EXPECT_NE(said.find("Header size: " + fields[3] + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Header checksum: " + fields[4] + "\n"), std::string::npos) << said;
    // The zchunk file holds the package.
    const std::string unpacked = dir.sub("unpacked");
    ASSERT_EQ(run("unzck -c " + shellQuote(row.path) + " > " + shellQuote(unpacked)), 0);
    // Without its last four characters, ".zck", the local path is the package's own:
    // inter1_0.zip.zck gives inter1_0.zip. On the server the package lies in numbered parts, and
    // this one is small enough for the first part to hold it whole.
    const std::string package = row.index == localIndex
                                    ? row.path.substr(0, row.path.size() - 4)
                                    : served + "/pkg/" + row.version + "/" + row.version + ".zip.001";
    // Compared inside EXPECT_TRUE, so a failure does not print two binary files.
    EXPECT_TRUE(readFile(unpacked) == readFile(package));
  }
}

TEST_F(PublishDelta, UnchangedFilesKeepTheirBytesFromOnePackageToTheNext) {
  writeDepot(dir.sub("depot"), {{"1.0", {{"big", kBig}, {"z", "z0"}}, "", false, 0, ""},
                                {"1.1", {{"big", kBig}, {"z", "z1"}}, "", false, 0, ""}});
  // Files of other times: the packages must not carry them.
  std::filesystem::last_write_time(
      dir.sub("depot/1.1/files/big"),
      std::filesystem::last_write_time(dir.sub("depot/1.0/files/big")) - std::chrono::hours(50));
  ASSERT_EQ(publish({"--local", dir.sub("local"), "--application", "App", "--delta"}), 0) << output();
  const std::string first = readFile(dir.sub("local/inter1_0.zip"));
  const std::string second = readFile(dir.sub("local/inter1_1.zip"));
  // The entry of big comes first in both (names sorted): its header and its compressed bytes, up
  // to the next entry's header, are the same.
  const size_t next = first.find(std::string("PK\x03\x04"), 4);
  // The search started at offset 4, past the signature that opens the first entry at 0, so next is
  // where the second entry begins. With npos the comparison below would run over the whole
  // archives, which differ in z.
  ASSERT_NE(next, std::string::npos);
  EXPECT_EQ(second.find(std::string("PK\x03\x04"), 4), next);
  EXPECT_TRUE(first.compare(0, next, second, 0, next) == 0);
  const std::string delta = dir.sub("delta.txt");
  ASSERT_EQ(run("zck_delta_size " + shellQuote(dir.sub("local/inter1_0.zip.zck")) + " " +
                shellQuote(dir.sub("local/inter1_1.zip.zck")) + " > " + shellQuote(delta)),
            0);
  EXPECT_NE(readFile(delta).find("Matched"), std::string::npos);
}

TEST_F(PublishDelta, ASolid7zPackageIsWarnedOf) {
  writeDepot(dir.sub("depot"), {{"1.0", {{"a", "a0"}}, "", false, 0, ""}, {"1.1", {{"a", "a1"}}, "", false, 0, ""}});
  // The warning does not fail the run: the status is 0 and the zchunk file is written all the
  // same.
  ASSERT_EQ(publish({"--local", dir.sub("local"), "--application", "App", "--delta", "--format", "7z"}), 0) << output();
  EXPECT_NE(output().find("warning: --delta: a solid 7z package defeats deltas"), std::string::npos) << output();
  EXPECT_TRUE(std::filesystem::exists(dir.sub("local/inter1_1.7z.zck")));
}

}  // namespace

// The host kit's reading of a download in progress from the working directory's files alone, in
// C++ and through its C interface.
#include "hostkit/TransferProgress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "hostkit/OndravelProgress.h"

#include "support/TempDir.h"

namespace {

using ondravel::hostkit::TransferProgress;
using ondravel::hostkit::TransferReading;
using testsupport::TempDir;
using testsupport::writeFile;

// Fills the digest fields of the index with a well-formed value; the tests check no content
// against it.
const std::string kDigest(64, 'a');
// The number at the end of each name is the part number that the readings below expect, and it
// also picks the file, such as inter2.tmp for part 2.
const std::string kPart1 = "pkg/1.1/1.1.zip.001", kPart2 = "pkg/1.1/1.1.zip.002", kPart3 = "pkg/1.1/1.1.zip.003";

// A server's index of two versions: 1.0 in one part, 1.1 in three (100, 200 and 300 bytes).
std::string indexText() {
  // The package size, 600, is the sum of the three parts. The whole-version readings below count
  // on these sizes: part 2 begins after 100 bytes, part 3 after 300.
  return "ondravel-index 1\napplication App\nserial 3\nexpires 2030-01-01T00:00:00Z\n"
         "version 1.0 0 0\npackage 70 " +
         kDigest + "\npart pkg/1.0/1.0.zip.001 70 " + kDigest +
         "\n"
         "version 1.1 0 0\npackage 600 " +
         kDigest + "\npart " + kPart1 + " 100 " + kDigest + "\npart " + kPart2 + " 200 " + kDigest + "\npart " +
         kPart3 + " 300 " + kDigest + "\nend\n";
}

// The state keys of a run inside a part, the record the part's answer left.
std::map<std::string, std::string> inPart(const std::string& line, const std::string& close, int64_t length) {
  // The address ends with the same line as the part in progress, which ties the recorded size to
  // that part. A test that wants a record left by another part overwrites PARTIE_URL.
  return {{"FICHIER_EN_COURS", line},
          {"CURRENT_VERSION", "1.1"},
          {"FERMETURE", close},
          {"PARTIE_URL", "http://127.0.0.1:8080/updates/" + line},
          {"PARTIE_VALIDATEUR", "\"abc\""},
          {"PARTIE_TAILLE", std::to_string(length)}};
}

// The state file of the working directory, with those keys.
void writeState(const std::string& work, const std::map<std::string, std::string>& keys) {
  std::string text = "[TELECHARGEMENT]\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  // Replaces the whole file, so a key absent from the map is absent from the state.
  writeFile(work + "/Kestrand.dat", text);
}

// A reader of the C interface, closed with its scope.
using CReader = std::unique_ptr<OndravelProgress, decltype(&closeOndravelProgress)>;

// Callers must check the pointer: opening can answer null, as it does without a working directory.
CReader openCReader(const std::string& work, const char* indexPath) {
  return CReader(openOndravelProgress(work.c_str(), indexPath), &closeOndravelProgress);
}

// What the C interface read is the reading, field by field.
void expectSameReading(const OndravelTransfer& transfer, const TransferReading& reading, const std::string& name) {
  // The C structure has no optional values: flags are 0 or 1, and hasRate and hasSecondsLeft tell
  // whether a measure exists. The measures themselves are not compared here.
  EXPECT_EQ(transfer.active, reading.active ? 1 : 0) << name;
  EXPECT_EQ(transfer.version, reading.version) << name;
  EXPECT_EQ(transfer.part, reading.part) << name;
  EXPECT_EQ(transfer.partNumber, reading.partNumber) << name;
  EXPECT_EQ(transfer.partCount, reading.partCount) << name;
  EXPECT_EQ(transfer.wholeVersion, reading.wholeVersion ? 1 : 0) << name;
  EXPECT_EQ(transfer.done, reading.done) << name;
  EXPECT_EQ(transfer.expected, reading.expected) << name;
  EXPECT_EQ(transfer.hasRate, reading.rate ? 1 : 0) << name;
  EXPECT_EQ(transfer.hasSecondsLeft, reading.secondsLeft ? 1 : 0) << name;
}

// One working directory and the reading it must give; TransferProgress and the C interface are
// both held to the same expected value.
struct ReadingCase {
  const char* name;
  std::map<std::string, std::string> state;  // no state file when empty
  std::map<std::string, size_t> partFiles;   // name in the working directory -> bytes
  bool withIndex;
  TransferReading expected;
};

// Builds an expected reading inside version 1.1 with no rate. A count of 0 means the number of
// parts is unknown, and whole tells whether done and expected cover the version or the part alone.
TransferReading active(uint32_t number, uint32_t count, bool whole, uint64_t done, uint64_t expected,
                       const std::string& part = kPart1) {
  TransferReading reading;
  reading.active = true;
  reading.version = "1.1";
  reading.part = part;
  reading.partNumber = number;
  reading.partCount = count;
  reading.wholeVersion = whole;
  reading.done = done;
  reading.expected = expected;
  return reading;
}

TEST(TransferProgress, ReadsThePartInTransferFromTheWorkingDirectory) {
  const std::map<std::string, std::string> ended = {{"FICHIER_EN_COURS", ""}, {"FERMETURE", "FIN_OK"}};
  // The line names part 2 but the record still holds the address of part 1, so its size of 100
  // must not be taken for part 2: the expected size stays 0.
  std::map<std::string, std::string> otherRecord = inPart(kPart2, "REPRISE_POSSIBLE", 100);
  otherRecord["PARTIE_URL"] = "http://127.0.0.1:8080/updates/" + kPart1;
  // Closed as PARTIELLE, the run is over, so nothing is active although 40 bytes of the part lie
  // on the disk.
  std::map<std::string, std::string> stopped = inPart(kPart1, "PARTIELLE", 100);
  // With the index, done adds the sizes of the earlier parts: part 2 with 50 bytes gives 100 + 50
  // = 150 of 600. A file of 130 bytes for a part of 100 counts as 100. With REPRISE_IMPOSSIBLE and
  // no file left, part 2 counts as complete: 100 + 200 = 300. Without the index only the part's
  // own file and recorded size are used, and a stray inter0.tmp adds nothing.
  const ReadingCase cases[] = {
      {"no run yet", {}, {}, true, {}},
      {"a run that ended", ended, {}, true, {}},
      {"a run stopped inside a part", stopped, {{"inter1.tmp", 40}}, true, {}},
      {"one part, no index",
       inPart(kPart1, "REPRISE_POSSIBLE", 1000),
       {{"inter1.tmp", 400}},
       false,
       active(1, 0, false, 400, 1000)},
      {"one part, its answer not come yet", otherRecord, {{"inter2.tmp", 0}}, false, active(2, 0, false, 0, 0, kPart2)},
      {"several parts, no index: the part alone",
       inPart(kPart2, "REPRISE_POSSIBLE", 200),
       {{"inter0.tmp", 9}, {"inter2.tmp", 50}},
       false,
       active(2, 0, false, 50, 200, kPart2)},
      {"several parts, the index: the version",
       inPart(kPart2, "REPRISE_POSSIBLE", 200),
       {{"inter2.tmp", 50}},
       true,
       active(2, 3, true, 150, 600, kPart2)},
      {"the index's size bounds the file",
       inPart(kPart1, "REPRISE_POSSIBLE", 100),
       {{"inter1.tmp", 130}},
       true,
       active(1, 3, true, 100, 600)},
      {"a part arrived and joined, the index",
       inPart(kPart2, "REPRISE_IMPOSSIBLE", 200),
       {},
       true,
       active(2, 3, true, 300, 600, kPart2)},
      {"a part arrived, no index",
       inPart(kPart3, "REPRISE_IMPOSSIBLE", 300),
       {{"inter3.tmp", 300}},
       false,
       active(3, 0, false, 300, 300, kPart3)},
  };
  for (const ReadingCase& c : cases) {
    // A new directory for each case, since a part file left by the one before would be counted in
    // the next.
    const TempDir dir;
    const std::string work = dir.sub("work");
    std::filesystem::create_directory(work);
    // Written for each case; withIndex decides whether the reader is told of it, so an index
    // merely lying there must not be picked up.
    writeFile(dir.sub("index"), indexText());
    // An empty map means no state file at all, the situation before the first run, and not a file
    // without keys.
    if (!c.state.empty()) writeState(work, c.state);
    for (const auto& [name, size] : c.partFiles) writeFile(work + "/" + name, std::string(size, 'x'));
    TransferProgress progress(work, c.withIndex ? dir.sub("index") : "");
    const TransferReading reading = progress.read(std::chrono::steady_clock::now());
    EXPECT_EQ(reading.active, c.expected.active) << c.name;
    EXPECT_EQ(reading.version, c.expected.version) << c.name;
    EXPECT_EQ(reading.part, c.expected.part) << c.name;
    EXPECT_EQ(reading.partNumber, c.expected.partNumber) << c.name;
    EXPECT_EQ(reading.partCount, c.expected.partCount) << c.name;
    EXPECT_EQ(reading.wholeVersion, c.expected.wholeVersion) << c.name;
    EXPECT_EQ(reading.done, c.expected.done) << c.name;
    EXPECT_EQ(reading.expected, c.expected.expected) << c.name;
    // One reading measures no rate.
    EXPECT_FALSE(reading.rate) << c.name;
    EXPECT_FALSE(reading.secondsLeft) << c.name;
    // The same through the C interface.
    const std::string index = dir.sub("index");
    const CReader reader = openCReader(work, c.withIndex ? index.c_str() : nullptr);
    ASSERT_NE(reader, nullptr) << c.name;
    OndravelTransfer transfer{};
    // The call returns the active flag that it also stores in the structure.
    EXPECT_EQ(readOndravelProgress(reader.get(), &transfer), transfer.active) << c.name;
    expectSameReading(transfer, c.expected, c.name);
  }
}

// Texts longer than their field are cut, and calls without a reader or a structure answer 0.
TEST(OndravelProgress, CutsLongTextsAndAnswersNothingWithoutReaderOrStructure) {
  const TempDir dir;
  const std::string work = dir.sub("work");
  std::filesystem::create_directory(work);
  // 1504 characters, longer than the field for the part. The name ends in no part number, and its
  // bytes are then expected in inter1.tmp.
  const std::string longLine = "pkg/" + std::string(1500, 'p');
  std::map<std::string, std::string> state = inPart(longLine, "REPRISE_POSSIBLE", 1000);
  state["CURRENT_VERSION"] = std::string(300, 'v');
  writeState(work, state);
  writeFile(work + "/inter1.tmp", std::string(10, 'x'));
  const CReader reader = openCReader(work, "");
  ASSERT_NE(reader, nullptr);
  OndravelTransfer transfer{};
  ASSERT_EQ(readOndravelProgress(reader.get(), &transfer), 1);
  // The last byte of each field is kept for the terminating null, so a text is cut to the field's
  // size less one.
  EXPECT_EQ(transfer.part, longLine.substr(0, sizeof transfer.part - 1));
  EXPECT_EQ(transfer.version, std::string(sizeof transfer.version - 1, 'v'));
  EXPECT_EQ(transfer.done, 10u);

  // Opening without a working directory gives no reader; the calls after it then show that a
  // missing reader or structure answers 0 and that closing no reader simply returns.
  EXPECT_EQ(openOndravelProgress(nullptr, nullptr), nullptr);
  EXPECT_EQ(readOndravelProgress(nullptr, &transfer), 0);
  EXPECT_EQ(transfer.done, 10u);  // left as it was
  EXPECT_EQ(readOndravelProgress(reader.get(), nullptr), 0);
  closeOndravelProgress(nullptr);
}

// The working directory a C host gives the reader, from its Ondravel.ini as the component reads it.
TEST(OndravelProgress, ReadsTheWorkingDirectoryFromTheIni) {
  const TempDir dir;
  // Lowercase names and a quoted value: section and key match without regard to case, and the
  // quotes are not part of the directory.
  writeFile(dir.sub("Ondravel.ini"), "[config]\nextract = \"./work\"\n");
  writeFile(dir.sub("other.ini"), "[Config]\nCIBLE=./target\n");
  const struct {
    const char* name;
    std::string ini;
    uint32_t size;
    int32_t result;
    std::string directory;
  } cases[] = {
      {"named", dir.sub("Ondravel.ini"), 64, 1, "./work"},
      {"cut to the buffer", dir.sub("Ondravel.ini"), 4, 1, "./w"},
      {"not named", dir.sub("other.ini"), 64, 0, ""},
      {"no file", dir.sub("missing.ini"), 64, 0, ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that the cases with result 0 prove that the buffer is emptied and not
    // left as it was.
    char directory[64] = "left over";
    EXPECT_EQ(getOndravelWorkingDirectory(c.ini.c_str(), directory, c.size), c.result) << c.name;
    EXPECT_EQ(std::string(directory), c.directory) << c.name;
  }
  EXPECT_EQ(getOndravelWorkingDirectory(nullptr, nullptr, 0), 0);
}

TEST(TransferProgress, MeasuresTheRateBetweenReadingsAtLeastAnIntervalApart) {
  const TempDir dir;
  const std::string work = dir.sub("work");
  std::filesystem::create_directory(work);
  writeState(work, inPart(kPart1, "REPRISE_POSSIBLE", 1000));
  writeFile(work + "/inter1.tmp", std::string(100, 'x'));
  TransferProgress progress(work);
  // The times are made up and handed to read(), so the test waits for nothing and the rates come
  // out exact. Any starting point would do, as only differences count.
  const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  // The first reading has nothing to compare with; it sets the base of 100 bytes at time 0 for the
  // steps that follow.
  EXPECT_FALSE(progress.read(start).rate);

  // The steps build on one another through the single reader above, so their order and sizes
  // cannot be changed one at a time.
  struct Step {
    const char* name;
    std::chrono::milliseconds after;  // since start
    size_t fileSize;
    std::optional<double> rate, secondsLeft;
  };
  // A rate is the growth since the last measure over the time since then: (500 - 100) / 2 s = 200,
  // leaving (1000 - 500) / 200 = 2.5 s. At 2500 ms only half a second has passed, so 200 stays,
  // but the time left follows the new size: 400 / 200 = 2. That reading does not move the base: at
  // 3000 ms the rate is (900 - 500) / 1 s = 400. A file that shrank drops the rate and restarts
  // from its 10 bytes, giving 100 a second later.
  const Step steps[] = {
      {"too soon: no rate yet", std::chrono::milliseconds(200), 150, std::nullopt, std::nullopt},
      {"an interval later", std::chrono::milliseconds(2000), 500, 200.0, 2.5},
      {"too soon: the last rate kept", std::chrono::milliseconds(2500), 600, 200.0, 2.0},
      {"an interval after the last measure", std::chrono::milliseconds(3000), 900, 400.0, 0.25},
      {"the file emptied (a part asked again whole): measured anew", std::chrono::milliseconds(4500), 10, std::nullopt,
       std::nullopt},
      {"then measured from there", std::chrono::milliseconds(5500), 110, 100.0, 8.9},
  };
  for (const Step& step : steps) {
    writeFile(work + "/inter1.tmp", std::string(step.fileSize, 'x'));
    const TransferReading reading = progress.read(start + step.after);
    EXPECT_EQ(reading.done, step.fileSize) << step.name;
    // Both optionals must agree on having a value before the lines below dereference them.
    ASSERT_EQ(reading.rate.has_value(), step.rate.has_value()) << step.name;
    ASSERT_EQ(reading.secondsLeft.has_value(), step.secondsLeft.has_value()) << step.name;
    if (step.rate) {
      EXPECT_DOUBLE_EQ(*reading.rate, *step.rate) << step.name;
      EXPECT_DOUBLE_EQ(*reading.secondsLeft, *step.secondsLeft) << step.name;
    }
  }
}

}  // namespace

/*
 * Drives CTraitementFichier::extraction on small archives built on the spot and checks its result,
 * the files that land on disk and the lines it logs. The fixture zips a single file, inside.txt; a
 * test then sends a mode word through the configuration singleton into an UnpackSettings, from
 * which it builds the processor. Which unpacker ran is read from the log alone, by the exit trace
 * of each one. Further tests cover the cut of long destinations, the pause after a ZIP and the
 * processor's own life traces.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "ArchiveTestSupport.h"
#include "archive/CTraitementFichier.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(destination);
    fs::create_directory(tmp.sub("source"));
    writeFile(tmp.sub("source/inside.txt"), "inside");
    archivetest::zipTree(tmp.sub("source"), archive);
  }
  // The singleton outlives the test, so a mode left in it would reach whichever test runs next.
  void TearDown() override { CInterConfiguration::getInstance()->setExtractMode(nullptr); }

  // The settings a run makes of a configured mode, which the configuration lower-cases.
  static UnpackSettings configuredMode(const char* configured) {
    CInterConfiguration::getInstance()->setExtractMode(configured);
    UnpackSettings settings;
    settings.mode = str(CInterConfiguration::getInstance()->getExtractMode());
    return settings;
  }

  // Must stay ahead of the two paths below: members are initialised in declaration order and both
  // call tmp.sub().
  testsupport::TempDir tmp;
  testsupport::LogCapture log;
  const std::string destination = tmp.sub("out");
  const std::string archive = tmp.sub("package.zip");
};

// Result and unpacked file are separate fields because they can differ: a word that selects no
// unpacker gives success with nothing written.
struct ModeCase {
  const char* configured;  // handed to the configuration, which lower-cases it
  bool expected;           // extraction's result
  bool unpacked;           // the ZIP's file shows up in the destination
  const char* unpacker;    // entry trace of the unpacker chosen, or null
};
// The null mode is tested first, as streaming a null const char* is undefined behaviour.
std::ostream& operator<<(std::ostream& out, const ModeCase& c) {
  return out << "mode " << (c.configured ? c.configured : "(none)");
}

class ExtractionModeTest : public ExtractionTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExtractionModeTest, ChoosesTheUnpackerByModeWord) {
  const ModeCase& c = GetParam();
  CTraitementFichier processor(configuredMode(c.configured));
  EXPECT_EQ(processor.extraction(archive, destination), c.expected);
  EXPECT_EQ(fs::exists(destination + "/inside.txt"), c.unpacked);
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::extraction", "DEBUG"));
  for (const char* unpacker : {"unzip", "unrar", "un7z"}) {
    // The std::string makes this a comparison of texts, not of addresses. A null unpacker matches
    // no name, so the loop then requires all three traces to be absent.
    const bool chosen = c.unpacker && std::string(c.unpacker) == unpacker;
    EXPECT_EQ(log.contains(std::string("<-- CTraitementFichier::") + unpacker), chosen) << unpacker;
  }
}

// The archive is a ZIP throughout, so "rar" and "7z" reach their unpacker and fail there, while
// "auto" goes through un7z and succeeds. "zipp" shows that a mode must match as a whole word, not
// by its beginning.
INSTANTIATE_TEST_SUITE_P(Modes, ExtractionModeTest,
                         ::testing::Values(ModeCase{"zip", true, true, "unzip"}, ModeCase{"ZIP", true, true, "unzip"},
                                           ModeCase{"rar", false, false, "unrar"}, ModeCase{"7z", false, false, "un7z"},
                                           ModeCase{"auto", true, true, "un7z"},
                                           ModeCase{nullptr, true, false, nullptr}, ModeCase{"", true, false, nullptr},
                                           ModeCase{"zipp", true, false, nullptr}));

TEST_F(ExtractionTest, FailedZipUnpackingIsPassedOn) {
  CTraitementFichier processor(configuredMode("zip"));
  EXPECT_FALSE(processor.extraction(tmp.sub("missing.zip"), destination));
  EXPECT_TRUE(log.contains("unzip : Erreur Ouverture fichier zip '" + tmp.sub("missing.zip") + "' impossible..."));
}

TEST_F(ExtractionTest, DestinationIsCutTo259Characters) {
  // A real directory whose path has exactly 259 characters, then more text after it. RAR output
  // paths are not bound by the 260-character buffers, so the unpacked file shows where it went.
  std::string exact = tmp.path();
  while (exact.size() + 101 < 259) exact += "/" + std::string(99, 'd');
  // From a temporary path shorter than 158, the loop stops at a length of 158 to 257, which leaves
  // 1 to 100 characters for this last name: at 170, one slash and 88 letters make 259. No
  // component is empty or over the usual 255-byte limit.
  exact += "/" + std::string(259 - exact.size() - 1, 'e');
  ASSERT_EQ(exact.size(), 259u);
  fs::create_directories(exact);
  archivetest::writeRar4(tmp.sub("package.rar"), {{"inside.txt", 0100644, "inside"}});
  CTraitementFichier processor(configuredMode("rar"));
  // The extra text begins at character 260 with its slash, so a cut at 259 gives back exactly the
  // directory made above.
  EXPECT_TRUE(processor.extraction(tmp.sub("package.rar"), exact + "/never-used-part-of-the-path"));
  EXPECT_EQ(readFile(exact + "/inside.txt"), "inside");
  EXPECT_FALSE(fs::exists(exact + "/never-used-part-of-the-path"));
}

// The pause after a ZIP unpacking comes after every line of the unpacking, and not at all at 0.
TEST_F(ExtractionTest, TheZipPauseFollowsTheUnpackingAndZeroGoesStraightOn) {
  struct Case {
    uint32_t pauseMs;
    size_t pauses;
  };
  for (const Case& c : {Case{0, 0}, Case{30, 1}}) {
    log.clear();
    UnpackSettings settings = configuredMode("zip");
    settings.pauseMs = c.pauseMs;
    CTraitementFichier processor(settings);
    // The second case unpacks over the file left by the first, so a destination that is already
    // filled must be accepted too.
    EXPECT_TRUE(processor.extraction(archive, destination)) << c.pauseMs;
    EXPECT_EQ(readFile(destination + "/inside.txt"), "inside") << c.pauseMs;
    const std::string pause = "Pause de " + std::to_string(c.pauseMs) + " ms après la décompression";
    // Counted without the number, so that a pause of some other length at 0 would be noticed as
    // well.
    EXPECT_EQ(log.count("ms après la décompression"), c.pauses) << c.pauseMs;
    if (c.pauses == 0) continue;
    const std::vector<testsupport::LogLine> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().message.find(pause), std::string::npos) << lines.back().message;
    EXPECT_GT(log.indexOf(pause), log.indexOf("<-- CTraitementFichier::unzip"));
  }
}

// The inner block ends the processor's life before the checks, and the capture starts before it,
// so both traces fall inside the captured log.
TEST(CTraitementFichierLife, ConstructionAndDestructionAreTraced) {
  testsupport::LogCapture log;
  { CTraitementFichier processor; }
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::CTraitementFichier", "DEBUG"));
  EXPECT_TRUE(log.contains("<-- CTraitementFichier::~CTraitementFichier", "DEBUG"));
}

}  // namespace

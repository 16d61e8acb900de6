// The reader of release indexes: a server's and a local source's index read field by field, the
// README's own sample, the additions a reader ignores, and one refusal for each rule of the syntax.
#include "releaseindex/ReleaseIndex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IndexTexts.h"
#include "signature/Sha256.h"
#include "support/TextEdit.h"

namespace {

using namespace indextexts;
using releaseindex::IndexReading;
using releaseindex::Measure;
using releaseindex::readIndex;
using testsupport::replaced;

// Builds the expected value from the size and sha256() directly, so the reader is not compared
// with the library's own measuring functions.
Measure measureOf(const std::string& bytes) { return Measure{bytes.size(), signature::sha256(bytes)}; }

// A well-formed digest for lines whose content does not matter. The reader checks the form of a
// digest, not whether it belongs to the size beside it.
const std::string kDigest = signature::digestText(signature::sha256("x"));

TEST(ReleaseIndexTest, ReadsEveryFieldOfAServerIndex) {
  const std::string text = serverIndex();
  const IndexReading reading = readIndex(text);
  // The index is dereferenced right below, so the test has to stop here when the text was refused,
  // with the reader's reason in the message.
  ASSERT_TRUE(reading.index) << reading.refusal;
  const releaseindex::ReleaseIndex& index = *reading.index;
  EXPECT_EQ(index.application, "App");
  EXPECT_EQ(index.serial, 7u);
  EXPECT_EQ(index.expires, "2027-01-06T07:06:22Z");
  // The time in the line above as Unix seconds; the text is kept as well because the trusted
  // comment repeats it.
  EXPECT_EQ(index.expiresAt, 1799219182);
  EXPECT_FALSE(index.list);
  // The digest covers the whole text, end line included, and so identifies this exact index.
  EXPECT_EQ(index.digest, signature::sha256(text));
  // Guards the accesses by number below, which would run past the end of a shorter list.
  ASSERT_EQ(index.versions.size(), 3u);
  EXPECT_EQ(index.versions[0].name, "1.0");
  EXPECT_EQ(index.versions[1].name, "1.1");
  EXPECT_EQ(index.versions[2].name, "2.0");
  // Kind and blocking flag are both 1 here and both 0 in 2.0, so these lines show that the fields
  // are read per version, not which field is which.
  EXPECT_EQ(index.versions[1].kind, 1);
  EXPECT_EQ(index.versions[1].blocking, 1);
  EXPECT_EQ(index.versions[2].kind, 0);
  EXPECT_EQ(index.versions[2].blocking, 0);

  const releaseindex::IndexedVersion& first = index.versions[0];
  EXPECT_EQ(first.answers.size(), 2u);
  EXPECT_EQ(first.answers.at(releaseindex::kVersionListAgent), measureOf(kList10));
  EXPECT_EQ(first.answers.at(releaseindex::kFileListAgent), measureOf(kFiles10));
  EXPECT_EQ(first.package, measureOf(kPart10a + kPart10b));
  EXPECT_EQ(first.parts.size(), 2u);
  EXPECT_EQ(first.parts.at("pkg/1.0/1.0.zip.001"), measureOf(kPart10a));
  EXPECT_EQ(first.parts.at("pkg/1.0/1.0.zip.002"), measureOf(kPart10b));
  EXPECT_EQ(index.versions[1].answers.at(releaseindex::kSignatureAgent), measureOf(kSignature11));
  // An answer of size 0 is an entry like the others, not a missing one: at() would throw if the
  // reader had dropped it.
  EXPECT_EQ(index.versions[2].answers.at(releaseindex::kVersionListAgent), measureOf(""));
}

TEST(ReleaseIndexTest, FindsAVersionAndItsPlaceByName) {
  const IndexReading reading = readIndex(serverIndex());
  ASSERT_TRUE(reading.index) << reading.refusal;
  // Place 0 is a real result and must not be taken for "not found", which is an empty value.
  EXPECT_EQ(reading.index->position("1.0"), 0u);
  EXPECT_EQ(reading.index->position("2.0"), 2u);
  EXPECT_FALSE(reading.index->position("1.5"));
  ASSERT_NE(reading.index->find("1.1"), nullptr);
  EXPECT_EQ(reading.index->find("1.1")->name, "1.1");
  // find() gives a null pointer for an unknown name and for an empty one, so callers have to test
  // it before use.
  EXPECT_EQ(reading.index->find("1.5"), nullptr);
  EXPECT_EQ(reading.index->find(""), nullptr);
}

TEST(ReleaseIndexTest, ReadsALocalSourcesIndex) {
  const IndexReading reading = readIndex(localIndex("~1.0\n"));
  ASSERT_TRUE(reading.index) << reading.refusal;
  ASSERT_TRUE(reading.index->list);
  // The measure on the list line is that of the source's list file, here the five bytes "~1.0\n".
  EXPECT_EQ(*reading.index->list, measureOf("~1.0\n"));
  ASSERT_EQ(reading.index->versions.size(), 3u);
  // Versions of a local index carry a package and neither answers nor parts; a caller may not
  // expect either to be there.
  for (const releaseindex::IndexedVersion& version : reading.index->versions) {
    EXPECT_TRUE(version.answers.empty()) << version.name;
    EXPECT_TRUE(version.parts.empty()) << version.name;
  }
  EXPECT_EQ(reading.index->versions[1].package, measureOf(kPart11));
}

// The README's sample is an index as the reader takes it.
TEST(ReleaseIndexTest, ReadsTheReadmesSample) {
  // The directory comes from the build, so the test finds the README whatever directory it is
  // started from. If the file cannot be opened the text stays empty and the search below fails.
  std::ifstream in(std::filesystem::path(ONDRAVEL_SOURCE_DIR) / "README.md");
  std::ostringstream readme;
  readme << in.rdbuf();
  const std::string text = readme.str();
  // The fence and the first two lines are searched together, so another code block or a mention of
  // the format in the prose is not taken.
  const size_t begin = text.find("```\nondravel-index 1\napplication App\n");
  ASSERT_NE(begin, std::string::npos) << "the README's sample index";
  const size_t end = text.find("\nend\n", begin);
  ASSERT_NE(end, std::string::npos);
  // Starts 4 characters on, behind the fence and its LF, and ends 5 past the match of "\nend\n",
  // so the LF after end is kept. Without that LF the reader would refuse the sample.
  const IndexReading reading = readIndex(text.substr(begin + 4, end + 5 - begin - 4));
  ASSERT_TRUE(reading.index) << reading.refusal;
  EXPECT_EQ(reading.index->serial, 1u);
  ASSERT_EQ(reading.index->versions.size(), 2u);
  EXPECT_EQ(reading.index->versions[1].blocking, 1);
  EXPECT_EQ(reading.index->versions[1].answers.size(), 3u);
  EXPECT_EQ(reading.index->versions[1].parts.size(), 2u);
  EXPECT_EQ(reading.index->versions[1].parts.at("pkg/1.1/1.1.zip.002").size, 4u);
}

TEST(ReleaseIndexTest, IgnoresUnknownLinesAndTheFieldsAfterThoseItKnows) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string good = serverIndex();
  // Where a measure stands on two lines, the search text includes what comes before it: the
  // package and the part of 2.0 have the same measure, and "001 " picks the part. "package 50 "
  // likewise points at version 1.1, whose package has 50 bytes.
  const Case cases[] = {
      {"a line of another keyword before the first version",
       replaced(good, "version 1.0 ", "origin publisher\nversion 1.0 ")},
      {"a line of another keyword among a version's answers",
       replaced(good, "answer URLVersion", "stage 50\nanswer URLVersion")},
      {"a line of another keyword after the last part", replaced(good, "\nend\n", "\ndelta 2.0 from 1.1\nend\n")},
      {"a keyword alone", replaced(good, "\nend\n", "\nnote\nend\n")},
      {"fields after the application", replaced(good, "application App\n", "application App more\n")},
      {"fields after the serial", replaced(good, "serial 7\n", "serial 7 8\n")},
      {"fields after the expiry", replaced(good, ":22Z\n", ":22Z later\n")},
      {"fields after a version", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1 stable\n")},
      {"fields after an answer",
       replaced(good, "URLVersion " + measured(kFiles10), "URLVersion " + measured(kFiles10) + " compressed")},
      {"fields after a package",
       replaced(good, "package " + measured(kPart11), "package " + measured(kPart11) + " zip")},
      {"fields after a part", replaced(good, "001 " + measured(kPart20), "001 " + measured(kPart20) + " delta")},
      {"an answer of another agent",
       replaced(good, "package 50 ", "answer DeltaVersion 3 " + kDigest + "\npackage 50 ")},
  };
  for (const Case& c : cases) {
    // A text equal to the good one means that the replacement did not take, and the case would
    // then pass without testing anything.
    ASSERT_NE(c.text, good) << c.what;
    const IndexReading reading = readIndex(c.text);
    ASSERT_TRUE(reading.index) << c.what << ": " << reading.refusal;
    EXPECT_EQ(reading.index->application, "App") << c.what;
    EXPECT_EQ(reading.index->serial, 7u) << c.what;
    EXPECT_EQ(reading.index->expiresAt, 1799219182) << c.what;
    EXPECT_EQ(reading.index->versions.size(), 3u) << c.what;
    // Further fields or lines must not shift the known ones: kind 1 of version 1.1 is still read
    // from its own place.
    EXPECT_EQ(reading.index->versions[1].kind, 1) << c.what;
  }
}

// A publisher writes each version's form and, in its lines, the entries it removes, encoded; an
// earlier one wrote no form, and a later one may write a word this reader does not know.
TEST(ReleaseIndexTest, ReadsEachVersionsFormAndWhatItRemoves) {
  const std::string good = serverIndex();
  // Fields are parted by spaces, so a space within a path has to be written %20. The form is the
  // fourth field behind the keyword, and the remove lines belong to the version line above them.
  std::string text = replaced(good, "version 1.1 1 1\n", "version 1.1 1 1 whole\nremove old%20x.txt\nremove sub/d\n");
  // Starts from the text already changed, so one index holds all three: a version without a form,
  // one with whole and one with changes.
  text = replaced(text, "version 2.0 0 0\n", "version 2.0 0 0 changes\nremove %25%C3%A9\n");
  const IndexReading reading = readIndex(text);
  ASSERT_TRUE(reading.index) << reading.refusal;
  const auto& versions = reading.index->versions;
  EXPECT_EQ(versions[0].form, releaseindex::PackageForm::kLaidOver);
  EXPECT_TRUE(versions[0].removals.empty());
  EXPECT_EQ(versions[1].form, releaseindex::PackageForm::kWhole);
  // The removals keep the order of their lines and are stored decoded, so old%20x.txt becomes "old
  // x.txt".
  EXPECT_EQ(versions[1].removals, (std::vector<std::string>{"old x.txt", "sub/d"}));
  EXPECT_EQ(versions[2].form, releaseindex::PackageForm::kChanges);
  // %25 is the percent sign itself and %C3%A9 the two UTF-8 bytes of an accented e; decoding is
  // done once, so the resulting percent sign starts no new code.
  EXPECT_EQ(versions[2].removals, (std::vector<std::string>{"%\xC3\xA9"}));
  const IndexReading later = readIndex(replaced(good, "version 2.0 0 0\n", "version 2.0 0 0 bsdiff\n"));
  ASSERT_TRUE(later.index) << later.refusal;
  // An unknown word is treated like no word at all. The index is still accepted, and the version
  // falls back to the laid-over form.
  EXPECT_EQ(later.index->versions[2].form, releaseindex::PackageForm::kLaidOver);
}

TEST(ReleaseIndexTest, ReadsAVersionsRolloutAndCriticalMark) {
  // The inner call gives 1.1 three timed steps, the outer one gives 2.0 a step without a time and
  // the critical mark; 1.0 stays without both, to show the defaults.
  const std::string text = replaced(
      replaced(serverIndex(), "version 1.1 1 1\n",
               "version 1.1 1 1\nrollout 10@2027-01-01T00:00:00Z 50@2027-01-03T00:00:00Z 100@2027-01-08T00:00:00Z\n"),
      "version 2.0 0 0\n", "version 2.0 0 0\nrollout 0\ncritical\n");
  const IndexReading reading = readIndex(text);
  ASSERT_TRUE(reading.index) << reading.refusal;
  const releaseindex::Rollout& first = reading.index->versions[0].rollout;
  EXPECT_TRUE(first.steps.empty());
  EXPECT_FALSE(first.critical);
  const releaseindex::Rollout& staged = reading.index->versions[1].rollout;
  ASSERT_EQ(staged.steps.size(), 3u);
  // Shares are held in hundredths of a percent: 10 becomes 1000, 50 becomes 5000 and 100 becomes
  // 10000.
  EXPECT_EQ(staged.steps[0].covered, 1000u);
  // This is 2027-01-01T00:00:00Z; the later steps follow 2 and 7 days after it, on 3 and 8
  // January.
  EXPECT_EQ(staged.steps[0].from, 1798761600);
  EXPECT_EQ(staged.steps[1].covered, 5000u);
  EXPECT_EQ(staged.steps[1].from, 1798761600 + 2 * 86400);
  EXPECT_EQ(staged.steps[2].covered, 10000u);
  EXPECT_EQ(staged.steps[2].from, 1798761600 + 7 * 86400);
  EXPECT_FALSE(staged.critical);
  const releaseindex::Rollout& critical = reading.index->versions[2].rollout;
  // A rollout of 0 is one step that covers nobody, which differs from having no rollout line,
  // where the list of steps is empty.
  ASSERT_EQ(critical.steps.size(), 1u);
  EXPECT_EQ(critical.steps[0].covered, 0u);
  // A step written without @ and a time has no start at all. Code that uses it must test for that
  // before it reads the value.
  EXPECT_FALSE(critical.steps[0].from);
  EXPECT_TRUE(critical.critical);
}

// The last value still taken for each limit; the test of refusals below holds the first one beyond
// for several of them, such as 256 characters for an application or 19 digits for a serial.
TEST(ReleaseIndexTest, TakesTheBoundsOfEachField) {
  const std::string good = serverIndex();
  struct Case {
    const char* what;
    std::string text;
  };
  // Sizes are limited by their digits: 19 nines fit into an unsigned 64-bit number. An index may
  // name no version, and a version needs nothing but its package. The added parts belong to 2.0,
  // the last version, because they are put in just before the end line.
  const Case cases[] = {
      {"the highest serial", replaced(good, "serial 7\n", "serial 999999999999999999\n")},
      {"an application of 255 characters",
       replaced(good, "application App\n", "application " + std::string(255, 'A') + "\n")},
      {"an application of every allowed character", replaced(good, "application App\n", "application aZ09._-\n")},
      {"a leap day", replaced(good, "2027-01-06T07:06:22Z", "2028-02-29T23:59:59Z")},
      {"the epoch", replaced(good, "2027-01-06T07:06:22Z", "1970-01-01T00:00:00Z")},
      {"the last second of year 9999", replaced(good, "2027-01-06T07:06:22Z", "9999-12-31T23:59:59Z")},
      {"a size of 0", replaced(good, "\nend\n", "\npart empty 0 " + kDigest + "\nend\n")},
      {"a size of 19 digits", replaced(good, "\nend\n", "\npart huge 9999999999999999999 " + kDigest + "\nend\n")},
      {"no version at all", good.substr(0, good.find("version 1.0")) + "end\n"},
      {"a version without answers or parts",
       replaced(good, "\nend\n", "\nversion 3.0 0 0\npackage 0 " + kDigest + "\nend\n")},
      {"an index of exactly the bound",
       [&] {
         const std::string filler = "filler ";
         std::string text = replaced(good, "\nend\n", "\n" + filler);
         // Fills an ignored line up to the bound. The 5 taken off are the bytes of "\nend\n",
         // which are added last, so the text has exactly kMaxIndex bytes.
         text += std::string(releaseindex::kMaxIndex - text.size() - 5, 'f') + "\nend\n";
         return text;
       }()},
  };
  for (const Case& c : cases) {
    const IndexReading reading = readIndex(c.text);
    EXPECT_TRUE(reading.index) << c.what << ": " << reading.refusal;
  }
  // 1 January 2028 is 1830297600; 60 days later begins 1 March, and one second less is the end of
  // the leap day.
  EXPECT_EQ(readIndex(replaced(good, "2027-01-06T07:06:22Z", "2028-02-29T23:59:59Z")).index->expiresAt, 1835481599);
  // The day after 29 February 2000, day 11017 since 1970. A century year divisible by 400 is a
  // leap year, unlike 2100, which the refusals below cover.
  EXPECT_EQ(readIndex(replaced(good, "2027-01-06T07:06:22Z", "2000-03-01T00:00:00Z")).index->expiresAt, 951868800);
  // Far beyond 32 bits, so the time has to be kept and computed in 64.
  EXPECT_EQ(readIndex(replaced(good, "2027-01-06T07:06:22Z", "9999-12-31T23:59:59Z")).index->expiresAt, 253402300799);
  // All 18 digits must come back exactly. A double would round this serial to 1000000000000000000.
  EXPECT_EQ(readIndex(replaced(good, "serial 7\n", "serial 999999999999999999\n")).index->serial, 999999999999999999u);
}

// Each rule of the syntax, broken once: the index is refused, and the refusal names the line.
TEST(ReleaseIndexTest, RefusesEachBrokenRuleNamingItsLine) {
  const std::string good = serverIndex();
  const std::string header = good.substr(0, good.find("version 1.0"));
  const std::string part = "part pkg/1.0/1.0.zip.002 " + measured(kPart10b) + "\n";
  struct Case {
    const char* what;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"an empty text", "", 1},
      {"no LF after the last line", good.substr(0, good.size() - 1), 22},
      {"CR LF line ends", replaced(good, "serial 7\n", "serial 7\r\n"), 3},
      {"a tab", replaced(good, "version 1.1 1 1", "version\t1.1 1 1"), 11},
      {"a byte beyond ASCII", replaced(good, "version 1.1 1 1", "version 1.1\xC3\xA9 1 1"), 11},
      {"a NUL byte", replaced(good, "version 1.1 1 1", std::string("version 1.1\0 1 1", 17)), 11},
      {"an empty line", replaced(good, "version 1.1 ", "\nversion 1.1 "), 11},
      {"two spaces between fields", replaced(good, "version 1.1 1", "version 1.1  1"), 11},
      {"a space at a line's end", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1 \n"), 11},
      {"a space at a line's start", replaced(good, "version 1.1 1 1\n", " version 1.1 1 1\n"), 11},
      {"another format version", replaced(good, "ondravel-index 1\n", "ondravel-index 2\n"), 1},
      {"a field after the format", replaced(good, "ondravel-index 1\n", "ondravel-index 1 x\n"), 1},
      {"a first line of another kind", "<html>Not Found</html>\n", 1},
      {"the serial before the application",
       replaced(replaced(good, "application App\n", ""), "serial 7\n", "serial 7\napplication App\n"), 2},
      {"a line of another keyword among lines 2 to 4", replaced(good, "serial 7\n", "channel x\nserial 7\n"), 3},
      {"an application without its name", replaced(good, "application App\n", "application\n"), 2},
      {"a character an application cannot hold", replaced(good, "application App\n", "application App!\n"), 2},
      {"an application of 256 characters",
       replaced(good, "application App\n", "application " + std::string(256, 'A') + "\n"), 2},
      {"the serial 0", replaced(good, "serial 7\n", "serial 0\n"), 3},
      {"a serial with a leading zero", replaced(good, "serial 7\n", "serial 07\n"), 3},
      {"a serial of 19 digits", replaced(good, "serial 7\n", "serial 1000000000000000000\n"), 3},
      {"a serial with a sign", replaced(good, "serial 7\n", "serial +7\n"), 3},
      {"an expiry without its Z", replaced(good, "07:06:22Z", "07:06:22"), 4},
      {"an expiry with a zone", replaced(good, "07:06:22Z", "07:06:22+01:00"), 4},
      {"an expiry in the thirteenth month", replaced(good, "2027-01-06", "2027-13-06"), 4},
      {"an expiry on day 0", replaced(good, "2027-01-06", "2027-01-00"), 4},
      {"an expiry on 30 February", replaced(good, "2027-01-06", "2028-02-30"), 4},
      {"an expiry on 29 February of a common year", replaced(good, "2027-01-06", "2027-02-29"), 4},
      {"an expiry on 29 February 2100", replaced(good, "2027-01-06", "2100-02-29"), 4},
      {"an expiry at hour 24", replaced(good, "T07:06:22Z", "T24:00:00Z"), 4},
      {"an expiry on a leap second", replaced(good, "T07:06:22Z", "T23:59:60Z"), 4},
      {"an expiry with a letter for a digit", replaced(good, "2027-01-06", "2O27-01-06"), 4},
      {"the expires line missing", replaced(good, "expires 2027-01-06T07:06:22Z\n", ""), 4},
      {"the header alone", header, 4},
      {"a kind of 2", replaced(good, "version 1.1 1 1", "version 1.1 2 1"), 11},
      {"a blocking flag of 2", replaced(good, "version 1.1 1 1", "version 1.1 1 2"), 11},
      {"a version without its blocking flag", replaced(good, "version 1.1 1 1", "version 1.1 1"), 11},
      {"a version named twice", replaced(good, "version 2.0 ", "version 1.0 "), 17},
      {"an answer before the first version",
       replaced(good, "version 1.0 ", "answer URLVersion " + measured("") + "\nversion 1.0 "), 5},
      {"an answer after its version's package",
       replaced(good, "\nversion 1.1 ", "\nanswer SignatureVersion " + measured("") + "\nversion 1.1 "), 11},
      {"an agent's answer twice in a version",
       replaced(good, "answer URLVersion " + measured(kFiles10), "answer DetermineVersion " + measured(kFiles10)), 7},
      {"an answer without its digest",
       replaced(good, "answer URLVersion " + measured(kFiles10),
                "answer URLVersion " + std::to_string(kFiles10.size())),
       7},
      {"a size with a leading zero", replaced(good, "answer DetermineVersion 9 ", "answer DetermineVersion 09 "), 6},
      {"a size of 20 digits",
       replaced(good, "answer DetermineVersion 9 ", "answer DetermineVersion 10000000000000000000 "), 6},
      {"a size that is no number", replaced(good, "answer DetermineVersion 9 ", "answer DetermineVersion nine "), 6},
      {"a digest in upper case",
       replaced(good, signature::digestText(signature::sha256(kList10)),
                [] {
                  // Changes the case of the letters and nothing else, so the value is the same and
                  // the lower-case rule alone refuses it.
                  std::string upper = signature::digestText(signature::sha256(kList10));
                  // The detour over unsigned char is needed because toupper is undefined for
                  // negative values, which a plain char may hold.
                  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                  return upper;
                }()),
       6},
      {"a digest of 63 digits",
       replaced(good, signature::digestText(signature::sha256(kList10)),
                signature::digestText(signature::sha256(kList10)).substr(1)),
       6},
      {"a package before the first version", replaced(good, "version 1.0 ", "package 0 " + kDigest + "\nversion 1.0 "),
       5},
      {"two packages in a version", replaced(good, part, part + "package 0 " + kDigest + "\n"), 11},
      {"a version without its package",
       replaced(good, "package " + measured(kPart11) + "\npart pkg/1.1/1.1.zip.001 " + measured(kPart11) + "\n", ""),
       15},
      {"the last version without its package",
       replaced(good, "package " + measured(kPart20) + "\npart pkg/2.0/2.0.zip.001 " + measured(kPart20) + "\n", ""),
       20},
      {"a part before its version's package",
       replaced(good, "package " + measured(kPart11) + "\n",
                "part x 0 " + kDigest + "\npackage " + measured(kPart11) + "\n"),
       15},
      {"a part before the first version", replaced(good, "version 1.0 ", "part x 0 " + kDigest + "\nversion 1.0 "), 5},
      {"a part's line twice in a version", replaced(good, part, part + part), 11},
      {"a part without its digest", replaced(good, part, "part pkg/1.0/1.0.zip.002 4\n"), 10},
      {"a list after a version", replaced(good, "version 1.1 ", "list 0 " + kDigest + "\nversion 1.1 "), 11},
      {"a list twice", replaced(localIndex(""), "version 1.0 ", "list 0 " + kDigest + "\nversion 1.0 "), 6},
      {"an application line after line 4", replaced(good, "\nend\n", "\napplication App\nend\n"), 22},
      {"a serial line after line 4", replaced(good, "\nend\n", "\nserial 8\nend\n"), 22},
      {"a format line after line 4", replaced(good, "\nend\n", "\nondravel-index 1\nend\n"), 22},
      {"end with a field", replaced(good, "\nend\n", "\nend now\n"), 22},
      {"a line after end", good + "version 3.0 0 0\n", 22},
      {"end twice", good + "end\n", 22},
      {"no end line", replaced(good, "\nend\n", "\n"), 21},
      {"a removal before the first version", replaced(good, "version 1.0 ", "remove a\nversion 1.0 "), 5},
      {"a removal without its path", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove\n"), 18},
      {"a removal that climbs out", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove ../x\n"), 18},
      {"a removal that climbs out further down",
       replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove a/../../x\n"), 18},
      {"a removal that climbs out encoded",
       replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove a/%2E%2E/%2E%2E/x\n"), 18},
      {"an absolute removal", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove /etc/x\n"), 18},
      {"an absolute removal with a backslash", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove %5Cetc\n"),
       18},
      {"a removal of the tree itself", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove .\n"), 18},
      {"a removal with an empty element", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove a//b\n"), 18},
      {"a removal with a NUL byte", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove a%00b\n"), 18},
      {"a removal cut in its code", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove a%2\n"), 18},
      {"a removal coded in lower case", replaced(good, "version 2.0 0 0\n", "version 2.0 0 0\nremove a%2fb\n"), 18},
      {"a rollout before the first version", replaced(good, "version 1.0 ", "rollout 10\nversion 1.0 "), 5},
      {"a rollout without its step", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout\n"), 12},
      {"two rollouts in a version", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout 10\nrollout 20\n"),
       13},
      {"a rollout above 100 %", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout 101\n"), 12},
      {"a rollout with a leading zero", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout 050\n"), 12},
      {"a rollout with a percent sign", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout 50%\n"), 12},
      {"a rollout step at no real time",
       replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout 10@2027-02-30T00:00:00Z\n"), 12},
      {"rollout steps out of their order",
       replaced(good, "version 1.1 1 1\n",
                "version 1.1 1 1\nrollout 10@2027-01-02T00:00:00Z 50@2027-01-01T00:00:00Z\n"),
       12},
      {"two rollout steps at one time",
       replaced(good, "version 1.1 1 1\n",
                "version 1.1 1 1\nrollout 10@2027-01-02T00:00:00Z 50@2027-01-02T00:00:00Z\n"),
       12},
      {"a rollout step without a time after the first",
       replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\nrollout 10@2027-01-02T00:00:00Z 50\n"), 12},
      {"critical before the first version", replaced(good, "version 1.0 ", "critical\nversion 1.0 "), 5},
      {"critical twice in a version", replaced(good, "version 1.1 1 1\n", "version 1.1 1 1\ncritical\ncritical\n"), 13},
  };
  for (const Case& c : cases) {
    // Catches a case whose replacement found nothing, which would otherwise appear as an index
    // wrongly accepted.
    ASSERT_NE(c.text, good) << c.what;
    const IndexReading reading = readIndex(c.text);
    EXPECT_FALSE(reading.index) << c.what;
    EXPECT_EQ(reading.refusal.rfind("ligne " + std::to_string(c.line) + " : ", 0), 0u)
        << c.what << ": " << reading.refusal;
  }
}

TEST(ReleaseIndexTest, RefusesATextOverTheBoundBeforeReadingIt) {
  const std::string text = "<html>" + std::string(releaseindex::kMaxIndex, 'f');
  const IndexReading reading = readIndex(text);
  EXPECT_FALSE(reading.index);
  // Only part of the message is compared, which leaves the wording around it free to change.
  EXPECT_NE(reading.refusal.find("au-delà de 4 Mio"), std::string::npos) << reading.refusal;
}

}  // namespace

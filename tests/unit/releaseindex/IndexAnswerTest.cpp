// Where the index travels: the IndexVersion answer cut into index and signature, and a local
// source's two files beside its list file.
#include "releaseindex/IndexAnswer.h"

#include <gtest/gtest.h>

#include <string>

#include "IndexTexts.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

namespace {

using releaseindex::IndexAnswer;
using signature::TextRead;
using testsupport::TempDir;
using testsupport::writeFile;

// Built while the program starts. It reads the inline strings of IndexTexts.h, which are
// initialized earlier because that header is included above.
const std::string kIndex = indextexts::serverIndex();
// Has the four lines of a minisign signature but no real one: cutting and reading move these bytes
// without verifying them.
const std::string kSignature =
    "untrusted comment: signature from minisign secret key\nRUT...\ntrusted comment: x\nD6H...\n";

// The cut falls behind the first line that is exactly "end". That line stays with the index, since
// the signature covers it, and the rest becomes the signature unexamined.
TEST(IndexAnswerTest, CutsTheAnswerAfterTheFirstEndLine) {
  struct Case {
    const char* what;
    std::string entity;
    std::string index;
    std::string signature;
  };
  // In "a\nendless\nend\nsig" the line endless does not match, as an LF must follow end directly;
  // the cut leaves "sig". The shortest index is "\nend\n", because the end line needs an LF before
  // it too.
  const Case cases[] = {
      {"a signed index", kIndex + kSignature, kIndex, kSignature},
      {"an unsigned index", kIndex, kIndex, ""},
      {"anything after the end line", kIndex + "end\nmore", kIndex, "end\nmore"},
      {"a line that starts with end", "a\nendless\nend\nsig", "a\nendless\nend\n", "sig"},
      {"the shortest", "\nend\n", "\nend\n", ""},
  };
  for (const Case& c : cases) {
    const auto answer = releaseindex::splitIndexAnswer(c.entity);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->index, c.index) << c.what;
    EXPECT_EQ(answer->signature, c.signature) << c.what;
  }
  // Refused in turn: nothing at all, an end line with no LF before it, an index whose last LF is
  // missing, a web page, and CR LF line ends.
  for (const std::string& entity : {std::string(), std::string("end\n"), kIndex.substr(0, kIndex.size() - 1),
                                    std::string("<html>Not Found</html>\n"), std::string("a\r\nend\r\n")})
    EXPECT_FALSE(releaseindex::splitIndexAnswer(entity)) << entity;
}

// With a smaller bound, an index and a signature that are each within their own limits could be
// refused together.
TEST(IndexAnswerTest, TheAnswersBoundHoldsAnIndexAndASignatureAtTheirs) {
  EXPECT_EQ(releaseindex::kMaxIndexAnswer, releaseindex::kMaxIndex + signature::MinisignSignature::kMaxText);
}

TEST(IndexAnswerTest, ALocalSourceKeepsItsIndexBesideItsList) {
  TempDir dir;
  const std::string list = dir.sub("liste.txt");
  EXPECT_EQ(releaseindex::localIndexPath(list), dir.sub("liste.txt.index"));
  EXPECT_EQ(releaseindex::localSignaturePath(list), dir.sub("liste.txt.index.minisig"));

  // Filled beforehand so that the test can tell a value left alone from one that was emptied.
  IndexAnswer answer{"untouched", "untouched"};
  EXPECT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::Absent);
  EXPECT_EQ(answer.index, "untouched") << "nothing read, nothing changed";

  writeFile(dir.sub("liste.txt.index"), kIndex);
  ASSERT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::Read);
  EXPECT_EQ(answer.index, kIndex);
  // The signature still held "untouched", so a read without a signature file has to clear it; a
  // leftover would pass for this index's signature.
  EXPECT_EQ(answer.signature, "") << "no signature file: unsigned";

  writeFile(dir.sub("liste.txt.index.minisig"), kSignature);
  ASSERT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::Read);
  EXPECT_EQ(answer.signature, kSignature);
}

// Both bounds are inclusive for the index: kMaxIndex bytes are read, one more is too large. The
// index is brought back to its bound before the signature is made too long, so the last refusal is
// the signature's.
TEST(IndexAnswerTest, ALocalIndexOrSignatureOverItsBoundIsRefused) {
  TempDir dir;
  const std::string list = dir.sub("liste.txt");
  IndexAnswer answer;
  writeFile(dir.sub("liste.txt.index"), std::string(releaseindex::kMaxIndex + 1, 'x'));
  EXPECT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::TooLarge);
  writeFile(dir.sub("liste.txt.index"), std::string(releaseindex::kMaxIndex, 'x'));
  EXPECT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::Read);
  writeFile(dir.sub("liste.txt.index.minisig"), std::string(signature::MinisignSignature::kMaxText + 1, 's'));
  EXPECT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::TooLarge);
}

TEST(IndexAnswerTest, ALocalIndexThatIsNoRegularFileIsNotWaitedOn) {
  using testsupport::NonRegularFile;
  // Opening a FIFO to read normally blocks until a writer comes, and a device may never end, so
  // such entries must count as absent without a wait.
  for (const NonRegularFile kind : {NonRegularFile::Fifo, NonRegularFile::LinkToDevice, NonRegularFile::Directory}) {
    TempDir dir;
    const std::string list = dir.sub("liste.txt");
    testsupport::makeNonRegularFile(kind, releaseindex::localIndexPath(list));
    testsupport::FifoWatchdog watchdog(releaseindex::localIndexPath(list));
    IndexAnswer answer;
    EXPECT_EQ(releaseindex::readLocalIndex(list, answer), TextRead::Absent) << testsupport::nameOf(kind);
    EXPECT_TRUE(testsupport::fileExists(releaseindex::localIndexPath(list))) << "a source's file is never removed";
  }
}

}  // namespace

// A channel's index: its chain, the versions of other chains a host may come from, each version's
// channel; what the reader refuses of those lines, and what the checks let a host of a channel be
// offered.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "IndexTexts.h"
#include "releaseindex/IndexChecks.h"
#include "releaseindex/ReleaseIndex.h"
#include "support/TextEdit.h"

namespace {

using namespace indextexts;
using releaseindex::Measure;
using releaseindex::measureBytes;
using releaseindex::readIndex;
using releaseindex::Refusal;
using releaseindex::ReleaseIndex;
using testsupport::replaced;

// What a host at 1.1-dev3, a version of another chain, is answered: the chain's newest alone.
const std::string kForeignList = "1\n~2.0\n";

// The beta channel's chain: 1.1 is a beta between the stable 1.0 and 2.0.
std::string betaIndex() {
  // The chain and foreign lines go in just before the first version line, the place the reader
  // expects them.
  std::string text = replaced(serverIndex(), "version 1.0 ",
                              "chain stable beta\nforeign 1.1-dev3 " + measured(kForeignList) + "\nversion 1.0 ");
  // The channel line follows 1.1's version line and so belongs to that version; 1.0 and 2.0 get
  // none.
  return replaced(text, "version 1.1 1 1\n", "version 1.1 1 1\nchannel beta\n");
}

TEST(ChannelIndexTest, ReadsTheChainTheForeignVersionsAndEachVersionsChannel) {
  const ReleaseIndex index = readOrFail(betaIndex());
  EXPECT_EQ(index.chain, (std::vector<std::string>{"stable", "beta"}));
  ASSERT_EQ(index.foreign.size(), 1u);
  EXPECT_EQ(index.foreign.at("1.1-dev3"), measureBytes(kForeignList));
  ASSERT_EQ(index.versions.size(), 3u);
  const std::vector<std::string> channels = {index.versions[0].channel, index.versions[1].channel,
                                             index.versions[2].channel};
  // A version without a channel line reads as stable, which is why only 1.1 had to name its own.
  EXPECT_EQ(channels, (std::vector<std::string>{"stable", "beta", "stable"}));
  EXPECT_FALSE(index.position("1.1-dev3")) << "a foreign version has no place in the chain";
  // Without these lines the reading still succeeds, with an empty chain and no foreign versions.
  const ReleaseIndex plain = readOrFail(serverIndex());
  EXPECT_TRUE(plain.chain.empty());
  EXPECT_TRUE(plain.foreign.empty());
}

TEST(ChannelIndexTest, RefusesChannelChainAndForeignLinesOutOfTheirPlaceOrForm) {
  const std::string good = betaIndex();
  // Spelled exactly as betaIndex writes it, so that the cases can find the line and remove, double
  // or alter it.
  const std::string foreign = "foreign 1.1-dev3 " + measured(kForeignList) + "\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a channel before the first version", replaced(good, "chain stable beta\n", "channel beta\n")},
      {"a channel twice in a version", replaced(good, "channel beta\n", "channel beta\nchannel dev\n")},
      {"a channel that is no word", replaced(good, "channel beta\n", "channel be/ta\n")},
      {"a chain after a version", replaced(good, "channel beta\n", "chain stable beta\n")},
      {"a chain twice", replaced(good, "chain stable beta\n", "chain stable beta\nchain stable\n")},
      {"a chain naming no word", replaced(good, "chain stable beta\n", "chain stable -beta\n")},
      {"a foreign version after a version", replaced(replaced(good, foreign, ""), "channel beta\n", foreign)},
      {"a foreign version's measure", replaced(good, foreign, "foreign 1.1-dev3 12 nodigest\n")},
      {"a foreign version named twice", replaced(good, foreign, foreign + foreign)},
      {"a foreign version that is one of the chain", replaced(good, "foreign 1.1-dev3 ", "foreign 2.0 ")},
  };
  for (const auto& c : cases) {
    // A replacement that found nothing would leave the valid text, and the case would no longer
    // test its own fault.
    ASSERT_NE(c.text, good) << c.what;
    const auto reading = readIndex(c.text);
    EXPECT_FALSE(reading.index) << c.what;
    // The refusal has to start by naming a line, which shows that the reader stopped at a line of
    // the text.
    EXPECT_EQ(reading.refusal.rfind("ligne ", 0), 0u) << c.what << ": " << reading.refusal;
  }
}

TEST(ChannelIndexTest, AHostIsOfferedItsChannelsVersionsAndThoseOfTheMoreStableOnes) {
  const ReleaseIndex beta = readOrFail(betaIndex());
  // The same versions without a chain line: only the host's own channel and the default one hold.
  const ReleaseIndex unchained = readOrFail(replaced(betaIndex(), "chain stable beta\n", ""));
  // With the chain "stable beta", a host gets the versions of its own channel and of those before
  // it: beta 1.1 is refused to a stable host and accepted for a beta one. A dev host is not in
  // that chain and does not get 1.1. Version 3.0 is not in the index, so it is refused even for a
  // host whose channel fits.
  const struct {
    const ReleaseIndex* index;
    const char* candidate;
    const char* host;
    std::optional<code::Signature> expected;
  } cases[] = {
      {&beta, "1.0", "stable", std::nullopt},      {&beta, "1.1", "stable", code::kIndexNotNamed},
      {&beta, "2.0", "stable", std::nullopt},      {&beta, "1.1", "beta", std::nullopt},
      {&beta, "1.1", "dev", code::kIndexNotNamed}, {&beta, "3.0", "beta", code::kIndexNotNamed},
      {&unchained, "1.1", "beta", std::nullopt},   {&unchained, "1.1", "dev", code::kIndexNotNamed},
      {&unchained, "2.0", "dev", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codeOf(releaseindex::checkChannel(*c.index, c.candidate, c.host)), c.expected)
        << c.candidate << " for a host of " << c.host;
  // Extends the chain by dev and moves 1.1 from beta to dev, to test a channel that stands after
  // the host's.
  const ReleaseIndex dev = readOrFail(replaced(replaced(betaIndex(), "chain stable beta\n", "chain stable beta dev\n"),
                                               "channel beta\n", "channel dev\n"));
  EXPECT_EQ(codeOf(releaseindex::checkChannel(dev, "1.1", "beta")), code::kIndexNotNamed)
      << "dev is less stable than beta";
  // The same version holds for a host of dev itself, the last channel of the chain.
  EXPECT_EQ(codeOf(releaseindex::checkChannel(dev, "1.1", "dev")), std::nullopt);
}

// A host at a version of another chain reads the version-list answer its foreign line names, and
// is offered the chain's newest version alone.
TEST(ChannelIndexTest, AHostFromAnotherChainIsOfferedTheNewestVersionAlone) {
  const ReleaseIndex index = readOrFail(betaIndex());
  using releaseindex::checkAnswer;
  // The measure has to equal the one on the host's foreign line, and the answer has to be that of
  // the version-list agent.
  EXPECT_EQ(codeOf(checkAnswer(index, "1.1-dev3", releaseindex::kVersionListAgent, measureBytes(kForeignList))),
            std::nullopt);
  // A list offering 1.1 instead of 2.0 has another digest, so it is refused although 1.1 is a
  // version of the chain.
  EXPECT_EQ(codeOf(checkAnswer(index, "1.1-dev3", releaseindex::kVersionListAgent, measureBytes("1\n~1.1\n"))),
            code::kIndexNotNamed);
  // The right bytes under another agent are refused too: a foreign line vouches for the version
  // list only.
  EXPECT_EQ(codeOf(checkAnswer(index, "1.1-dev3", releaseindex::kFileListAgent, measureBytes(kForeignList))),
            code::kIndexNotNamed);
  // From the foreign 1.1-dev3 only 2.0, the newest, is a step forward; 1.1 and 1.0 count as
  // rollbacks. Version 0.9 is neither in the chain nor foreign, so even 2.0 cannot be placed after
  // it, and the code is the one for something the index does not name.
  const struct {
    const char* candidate;
    const char* current;
    std::optional<code::Signature> expected;
  } cases[] = {
      {"2.0", "1.1-dev3", std::nullopt},
      {"1.1", "1.1-dev3", code::kIndexRolledBack},
      {"1.0", "1.1-dev3", code::kIndexRolledBack},
      {"2.0", "0.9", code::kIndexNotNamed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codeOf(releaseindex::checkComesAfter(index, c.candidate, c.current)), c.expected)
        << c.candidate << " after " << c.current;
}

}  // namespace

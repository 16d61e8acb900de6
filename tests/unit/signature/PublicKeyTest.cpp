// Public keys as minisign writes them, and the settings that name one.
#include <gtest/gtest.h>

#include <string>

#include "signature/PublicKey.h"
#include "support/Minisign.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
using State = signature::KeySetting::State;

class PublicKey : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the tests below can use key
    // without checking for the program again.
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
  }
  TempDir dir;
  MinisignKey key;
};

TEST_F(PublicKey, ReadsTheLineAndTheFileOfMinisign) {
  const auto fromLine = signature::parsePublicKey(key.publicKeyLine());
  ASSERT_TRUE(fromLine.has_value());
  const auto fromFile = signature::parsePublicKeyFile(readFile(key.publicKeyFile()));
  ASSERT_TRUE(fromFile.has_value());
  EXPECT_EQ(fromLine->id, fromFile->id);
  EXPECT_EQ(fromLine->key, fromFile->key);
  // minisign names the key in the file's comment by its id, as a number without leading zeros.
  const std::string id = signature::keyIdText(fromLine->id);
  ASSERT_EQ(id.size(), 16u);
  // An id text of 0012ABCDEF345678 is looked for as "public key 12ABCDEF345678"; the line end
  // behind it keeps a longer number from matching.
  EXPECT_NE(readFile(key.publicKeyFile()).find("public key " + id.substr(id.find_first_not_of('0')) + "\n"),
            std::string::npos);
  // Blanks before the line and a CR LF after it are tolerated, unlike the blank inside the line
  // that the next test uses.
  EXPECT_TRUE(signature::parsePublicKey("  " + key.publicKeyLine() + "\r\n").has_value());
}

TEST_F(PublicKey, RefusesWhatIsNotAKey) {
  const std::string line = key.publicKeyLine();
  // In order: nothing, a bare prefix, four characters too few, four too many, a changed second
  // letter, and a blank put in place of the character at index 20. The last two keep the right
  // length, so a length check alone would not refuse them.
  for (const std::string& text : {std::string(), std::string("RW"), line.substr(0, line.size() - 4), line + "AAAA",
                                  "RX" + line.substr(2), line.substr(0, 20) + " " + line.substr(21)}) {
    EXPECT_FALSE(signature::parsePublicKey(text).has_value()) << text;
  }
  // A second key line makes the file ambiguous, even when it repeats the first one.
  EXPECT_FALSE(signature::parsePublicKeyFile(readFile(key.publicKeyFile()) + line + "\n").has_value())
      << "two key lines";
}

TEST_F(PublicKey, SettingsGiveNoKeyOneKeyOrARefusal) {
  EXPECT_EQ(signature::readKeySetting("", "").state, State::None);
  EXPECT_EQ(signature::readKeySetting(key.publicKeyLine(), "").state, State::Accepted);
  const signature::KeySetting fromFile = signature::readKeySetting("", key.publicKeyFile());
  EXPECT_EQ(fromFile.state, State::Accepted);
  // The accepted setting carries the bare key line, without the comment line of the file it came
  // from.
  EXPECT_EQ(fromFile.key.line, key.publicKeyLine());
  writeFile(dir.sub("big.pub"), std::string(10000, 'A'));
  // Each pair is the line setting and the file setting. The last one gives both at once and is
  // refused although they name the same key, so neither setting takes precedence over the other.
  for (const auto& [line, file] : {std::pair<std::string, std::string>{"not a key", ""},
                                   {"", dir.sub("absent.pub")},
                                   {"", dir.sub("big.pub")},
                                   {"", dir.path()},
                                   {key.publicKeyLine(), key.publicKeyFile()}}) {
    const signature::KeySetting setting = signature::readKeySetting(line, file);
    EXPECT_EQ(setting.state, State::Refused) << line << " | " << file;
    // A refusal has to come with a reason that can be shown to the user.
    EXPECT_FALSE(setting.refusal.empty());
  }
}

}  // namespace

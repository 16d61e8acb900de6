// Whether an index may be used: signatures made by the real minisign program over index texts,
// then one change at a time to the signature, its trusted comment, the text or the key; indexes
// used without a key; the expiry to the second.
#include "releaseindex/IndexAcceptance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "IndexTexts.h"
#include "support/Minisign.h"
#include "support/TempDir.h"
#include "support/TextEdit.h"

namespace {

using namespace indextexts;
using releaseindex::Acceptance;
using releaseindex::Clock;
using releaseindex::IndexAnswer;
using testsupport::MinisignKey;
using testsupport::replaced;

// The same instant as the expires line of serverIndex(), in Unix seconds: 1798761600 for 1 January
// 2027, plus 5 days (432000) and 07:06:22 (25582). This number, kComment and that line have to
// change together, or the cases below no longer test one change at a time.
constexpr int64_t kExpiry = 1799219182;  // 2027-01-06T07:06:22Z, serverIndex()'s
// Repeats the application, serial and expiry of serverIndex() in that order with single spaces.
// Another value, another order or one token more is refused even under a valid signature.
constexpr const char* kComment = "application=App serial=7 expires=2027-01-06T07:06:22Z";

// Counts from the clock's epoch. The nanosecond case further down converts to this type without a
// cast, so the clock has to resolve nanoseconds for the tests to compile.
Clock::time_point at(int64_t seconds) { return Clock::time_point(std::chrono::seconds(seconds)); }
const Clock::time_point kBefore = at(kExpiry - 1);

// Holds the key, directory and signature counter of one test; GoogleTest builds the fixture anew
// each time, so nothing signed in one test reaches the next. The members are constructed before
// SetUp() runs, hence also where minisign is missing.
class IndexAcceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test's body from running, so without minisign these tests are
    // reported as skipped, not failed.
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    const auto parsed = signature::parsePublicKey(key.publicKeyLine());
    // A fatal failure here also stops the body, which would otherwise check signatures against a
    // key that was never filled in.
    ASSERT_TRUE(parsed.has_value());
    publicKey = *parsed;
  }

  // The text and its signature by `signer`, with that trusted comment.
  IndexAnswer signedBy(const MinisignKey& signer, const std::string& text, const std::string& comment = kComment,
                       bool legacy = false) {
    // Counting up first gives index1, index2 and so on, so a later signing in the same test does
    // not write over an earlier text.
    const std::string path = dir.sub("index" + std::to_string(++signatures));
    testsupport::writeFile(path, text);
    // minisign signs the file while the answer carries the text from memory; the two must hold the
    // same bytes for the signature to verify.
    return IndexAnswer{text, signer.sign(path, comment, legacy)};
  }
  IndexAnswer signedAnswer(const std::string& text, const std::string& comment = kComment) {
    return signedBy(key, text, comment);
  }

  // The default time is one second short of the expiry, so a refusal comes from the change under
  // test and not from age. The test without a key calls acceptIndex() itself with a null key.
  Acceptance accept(const IndexAnswer& answer, Clock::time_point now = kBefore) {
    return releaseindex::acceptIndex(answer, &publicKey, "App", now);
  }

  testsupport::TempDir dir;
  MinisignKey key;
  signature::PublicKey publicKey;
  int signatures = 0;
};

TEST_F(IndexAcceptance, AcceptsAnIndexThatTheKeySignedForThisApplication) {
  const Acceptance acceptance = accept(signedAnswer(serverIndex()));
  ASSERT_TRUE(acceptance.index) << acceptance.refusal.reason;
  EXPECT_TRUE(acceptance.verified);
  EXPECT_EQ(acceptance.index->serial, 7u);
  EXPECT_EQ(acceptance.index->versions.size(), 3u);

  const Acceptance legacy = accept(signedBy(key, serverIndex(), kComment, true));
  ASSERT_TRUE(legacy.index) << "minisign's legacy form: " << legacy.refusal.reason;
  EXPECT_TRUE(legacy.verified);
  // The comment built from the fields that were read equals the signed one character for
  // character.
  EXPECT_EQ(releaseindex::trustedCommentOf(*acceptance.index), kComment);
}

TEST_F(IndexAcceptance, RefusesEachChangeUnderTheKey) {
  MinisignKey otherKey;
  const std::string good = serverIndex();
  // Signed once and shared: cases that alter the text or the signature afterwards start from this
  // valid pair, while those that need another comment sign anew.
  const IndexAnswer goodAnswer = signedAnswer(good);
  struct Case {
    const char* what;
    // A function, so a signature is made when the loop reaches its case. The lambdas hold the
    // texts and keys by reference, so these must outlive the table.
    std::function<IndexAnswer()> answer;
    code::Signature expected;
  };
  // The cases with a wrong trusted comment are signed with it properly, so the signature verifies
  // and the disagreement with the index is what refuses them. All causes share one code; the
  // reason text tells them apart.
  const Case cases[] = {
      {"no signature",
       [&] {
         return IndexAnswer{good, ""};
       },
       code::kIndexMissing},
      {"signed by another key", [&] { return signedBy(otherKey, good); }, code::kIndexMissing},
      {"a byte of the index changed after it was signed",
       [&] {
         // Turns the blocking flag of 2.0 from 0 to 1. The text still follows the syntax, so the
         // signature has to catch it.
         return IndexAnswer{replaced(good, "version 2.0 0 0", "version 2.0 0 1"), goodAnswer.signature};
       },
       code::kIndexMissing},
      {"its serial raised after it was signed",
       [&] {
         return IndexAnswer{replaced(good, "serial 7\n", "serial 8\n"), goodAnswer.signature};
       },
       code::kIndexMissing},
      {"a trusted comment of another serial",
       [&] { return signedAnswer(good, "application=App serial=6 expires=2027-01-06T07:06:22Z"); },
       code::kIndexMissing},
      {"a trusted comment of another expiry",
       [&] { return signedAnswer(good, "application=App serial=7 expires=2027-01-07T07:06:22Z"); },
       code::kIndexMissing},
      {"a trusted comment of another application",
       [&] { return signedAnswer(good, "application=Other serial=7 expires=2027-01-06T07:06:22Z"); },
       code::kIndexMissing},
      {"a trusted comment with a token more",
       [&] { return signedAnswer(good, std::string(kComment) + " channel=beta"); }, code::kIndexMissing},
      {"a trusted comment with its tokens in another order",
       [&] { return signedAnswer(good, "serial=7 application=App expires=2027-01-06T07:06:22Z"); },
       code::kIndexMissing},
      {"minisign's own trusted comment", [&] { return signedAnswer(good, "timestamp:1\tfile:index"); },
       code::kIndexMissing},
      {"the trusted comment edited after signing",
       [&] {
         // minisign makes a second signature over the first one and the trusted comment, so this
         // edit breaks it although the index is unchanged.
         return IndexAnswer{good, replaced(goodAnswer.signature, "serial=7", "serial=8")};
       },
       code::kIndexMissing},
      {"a signature cut short",
       [&] {
         // The base64 line of a minisign signature alone takes 100 characters, so 40 cannot hold
         // one.
         return IndexAnswer{good, goodAnswer.signature.substr(0, 40)};
       },
       code::kIndexMissing},
      {"a text that is no signature",
       [&] {
         return IndexAnswer{good, "<html>Not Found</html>\n"};
       },
       code::kIndexMissing},
      {"a signed index of another application",
       [&] {
         // Text and trusted comment agree on Other and the signature holds, which leaves the name
         // App given to acceptIndex() as the cause.
         return signedAnswer(replaced(good, "application App\n", "application Other\n"),
                             "application=Other serial=7 expires=2027-01-06T07:06:22Z");
       },
       code::kIndexMissing},
      {"a signed text that is no index",
       [&] { return signedAnswer(replaced(good, "version 1.1 1 1", "version 1.1 3 1")); }, code::kIndexMissing},
  };
  for (const Case& c : cases) {
    const Acceptance acceptance = accept(c.answer());
    EXPECT_FALSE(acceptance.index) << c.what;
    EXPECT_FALSE(acceptance.verified) << c.what;
    EXPECT_EQ(acceptance.refusal.code, c.expected) << c.what << ": " << acceptance.refusal.reason;
    EXPECT_FALSE(acceptance.refusal.reason.empty()) << c.what;
  }
}

TEST_F(IndexAcceptance, AnIndexExpiresWhenTheClockReadsItsTime) {
  const IndexAnswer answer = signedAnswer(serverIndex());
  struct Case {
    const char* what;
    Clock::time_point now;
    bool accepted;
  };
  // The expiry is the first instant at which the index is refused. The nanosecond before it must
  // still pass, so the clock may not be rounded up to whole seconds.
  const Case cases[] = {
      {"long before", at(0), true},
      {"a second before", at(kExpiry - 1), true},
      {"a nanosecond before", at(kExpiry) - std::chrono::nanoseconds(1), true},
      {"at its time exactly", at(kExpiry), false},
      {"half a second after", at(kExpiry) + std::chrono::milliseconds(500), false},
      {"a day after", at(kExpiry + 86400), false},
  };
  for (const Case& c : cases) {
    const Acceptance acceptance = accept(answer, c.now);
    EXPECT_EQ(acceptance.index.has_value(), c.accepted) << c.what << ": " << acceptance.refusal.reason;
    if (!c.accepted) {
      EXPECT_EQ(acceptance.refusal.code, code::kIndexExpired) << c.what;
    }
    // Read again from the text, because a refused acceptance holds no index to ask. isExpired()
    // must agree with acceptIndex() at each of these times.
    ASSERT_TRUE(releaseindex::readIndex(answer.index).index);
    EXPECT_EQ(releaseindex::isExpired(*releaseindex::readIndex(answer.index).index, c.now), !c.accepted) << c.what;
  }
}

TEST_F(IndexAcceptance, WithoutAKeyAnIndexIsUsedUnverifiedButStillReadAndDated) {
  const std::string good = serverIndex();
  MinisignKey otherKey;
  // No signature, a stranger's valid one and plain nonsense all give the same result: without a
  // key the signature has no say.
  for (const IndexAnswer& answer :
       {IndexAnswer{good, ""}, signedBy(otherKey, good), IndexAnswer{good, "not a signature"}}) {
    const Acceptance acceptance = releaseindex::acceptIndex(answer, nullptr, "App", kBefore);
    ASSERT_TRUE(acceptance.index) << acceptance.refusal.reason;
    EXPECT_FALSE(acceptance.verified);
  }
  struct Case {
    const char* what;
    std::string text;
    std::string application;
    Clock::time_point now;
    code::Signature expected;
  };
  // Syntax, application name and expiry still count without a key, and the name is compared with
  // its case: app is not App.
  const Case cases[] = {
      {"a text that is no index", "<html>Not Found</html>\n", "App", kBefore, code::kIndexMissing},
      {"another application's index", good, "Other", kBefore, code::kIndexMissing},
      {"an application of another case", good, "app", kBefore, code::kIndexMissing},
      {"an expired index", good, "App", at(kExpiry), code::kIndexExpired},
  };
  for (const Case& c : cases) {
    const Acceptance acceptance = releaseindex::acceptIndex(IndexAnswer{c.text, ""}, nullptr, c.application, c.now);
    EXPECT_FALSE(acceptance.index) << c.what;
    EXPECT_EQ(acceptance.refusal.code, c.expected) << c.what << ": " << acceptance.refusal.reason;
  }
}

TEST_F(IndexAcceptance, TheSignatureIsCheckedBeforeTheText) {
  // A changed index that no longer reads is refused for its signature: the log names the cause.
  const IndexAnswer answer = signedAnswer(serverIndex());
  // The prefix breaks both the signature and the syntax, and either gives the same code, so the
  // reason text has to show which check came first.
  const Acceptance acceptance = accept(IndexAnswer{"<html>" + answer.index, answer.signature});
  EXPECT_EQ(acceptance.refusal.code, code::kIndexMissing);
  EXPECT_NE(acceptance.refusal.reason.find("signature"), std::string::npos) << acceptance.refusal.reason;
}

}  // namespace

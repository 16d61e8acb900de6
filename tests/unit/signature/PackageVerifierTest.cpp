// Packages against signatures made by the real minisign program: the good ones in both forms,
// then one change at a time to the signature, its comments, the key or the package.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "signature/PackageVerifier.h"
#include "support/Minisign.h"
#include "support/TempDir.h"
#include "support/TextEdit.h"

namespace {

using namespace testsupport;

// These tokens agree with the default expectation of verify(), and several cases edit
// "version=1.1" in the signed text. A change here has to be made in those places too.
constexpr const char* kComment = "application=App version=1.1 previous=1.0";

// The n-th line (from 0) of a text, its line end excluded.
std::string lineOf(const std::string& text, int n) {
  // Each turn moves begin just past the next LF. For "a\nb\n" and n = 1, begin becomes 2, the next
  // LF is at 3, and the result is "b". The text needs at least n line ends: without one, find()
  // gives npos, and adding 1 wraps begin round to 0. A last line without LF works, as substr()
  // stops at the end of the text.
  size_t begin = 0;
  for (int i = 0; i < n; ++i) begin = text.find('\n', begin) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

// One character of the line changed to another Base64 digit, past the algorithm and key id.
std::string garbledLine(const std::string& text, int n) {
  const std::string line = lineOf(text, n);
  std::string changed = line;
  // Swapping A for B, or anything else for A, changes the character whatever it was. The line
  // stays valid Base64 of the same length, so the refusal has to come from the signature check and
  // not from the parsing. The line needs at least 61 characters.
  changed[60] = changed[60] == 'A' ? 'B' : 'A';
  return replaced(text, line, changed);
}

class PackageVerifier : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and the test's body is not run. The members are built before SetUp,
    // so the constructor of MinisignKey runs even where the program is not installed.
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    // The package is 300014 bytes long. The tests that change one byte write 'q' at offset 1000 or
    // 5, which differs only because the filling is 'p'.
    writeFile(package, std::string(300000, 'p') + "end of package");
    good = key.sign(package, kComment);
  }

  // Writes the signature text over the one before and verifies the package as it lies on disk at
  // that moment. A test that wants a changed package has to write it before the call.
  signature::Verdict verify(const std::string& signatureText,
                            const signature::Expectation& expected = {"App", "1.1", "1.0"}) {
    writeFile(signaturePath, signatureText);
    const auto publicKey = signature::parsePublicKey(key.publicKeyLine());
    EXPECT_TRUE(publicKey.has_value());
    return signature::verifyPackage(package, signaturePath, *publicKey, expected);
  }

  // Members are initialised in the order of their declaration, and both paths are made from dir,
  // so dir has to stay above them.
  TempDir dir;
  MinisignKey key;
  const std::string package = dir.sub("inter1_1.zip");
  const std::string signaturePath = dir.sub("inter1_1.zip.minisig");
  std::string good;
};

TEST_F(PackageVerifier, AcceptsThePrehashedAndTheLegacyForm) {
  // Base64 takes six bits at a time. "ED" is 01000101 01000100, whose first two groups are 010001
  // and 010100, so "R" and "U". With "Ed" the second group becomes 010110, which is "W". The third
  // character already mixes in bits of the key id, so only two are compared.
  EXPECT_EQ(lineOf(good, 1).substr(0, 2), "RU") << "the prehashed form starts with \"ED\"";
  const signature::Verdict prehashed = verify(good);
  EXPECT_TRUE(prehashed.verified) << prehashed.reason;
  EXPECT_EQ(prehashed.trustedComment, kComment);
  // The third argument asks for the legacy form; without it the key signs in the prehashed one.
  const std::string legacy = key.sign(package, kComment, true);
  EXPECT_EQ(lineOf(legacy, 1).substr(0, 2), "RW") << "the legacy form starts with \"Ed\"";
  const signature::Verdict verdict = verify(legacy);
  EXPECT_TRUE(verdict.verified) << verdict.reason;
  EXPECT_TRUE(verify(replaced(good, "\n", "\r\n")).verified) << "CR LF line ends";
}

TEST_F(PackageVerifier, RefusesEachChangeWithItsCode) {
  MinisignKey otherKey;
  struct Case {
    const char* what;
    // A function rather than a text, so that the signing or editing is done only when the loop
    // reaches the case. The captures by reference stay valid because the loop runs within this
    // test.
    std::function<std::string()> signatureText;
    code::Signature expected;
  };
  // The codes also fix the order of the checks. An edited trusted comment gives a mismatch, not a
  // wrong comment, so the global signature is checked before the tokens are read. The
  // wrong-comment cases are therefore signed anew with the right key: their signatures hold and
  // only the tokens are wrong. The "!" added to the signature line is no Base64 digit and gives
  // malformed, whereas garbledLine() keeps the digits valid and gives a mismatch.
  const Case cases[] = {
      {"empty", [] { return std::string(); }, code::kSignatureMissing},
      {"cut after its signature line", [&] { return good.substr(0, good.find("trusted comment:")); },
       code::kSignatureMalformed},
      {"cut inside its global signature", [&] { return good.substr(0, good.size() - 20); }, code::kSignatureMalformed},
      {"garbled signature line", [&] { return replaced(good, lineOf(good, 1), lineOf(good, 1) + "!"); },
       code::kSignatureMalformed},
      {"no untrusted comment prefix", [&] { return replaced(good, "untrusted comment: ", "comment: "); },
       code::kSignatureMalformed},
      {"a fifth line", [&] { return good + "more\n"; }, code::kSignatureMalformed},
      {"longer than a signature can be",
       [&] { return replaced(good, "untrusted comment: ", "untrusted comment: " + std::string(5000, 'x')); },
       code::kSignatureMalformed},
      {"text, not a signature", [] { return std::string("<html>Not Found</html>\n"); }, code::kSignatureMalformed},
      {"made with another key", [&] { return otherKey.sign(package, kComment); }, code::kSignatureOtherKey},
      {"trusted comment edited", [&] { return replaced(good, "version=1.1", "version=1.2"); },
       code::kSignatureMismatch},
      {"global signature changed", [&] { return garbledLine(good, 3); }, code::kSignatureMismatch},
      {"package signature changed", [&] { return garbledLine(good, 1); }, code::kSignatureMismatch},
      {"another application", [&] { return key.sign(package, "application=Other version=1.1"); },
       code::kSignatureWrongComment},
      {"another version", [&] { return key.sign(package, "application=App version=2.0"); },
       code::kSignatureWrongComment},
      {"another predecessor", [&] { return key.sign(package, "application=App version=1.1 previous=0.9"); },
       code::kSignatureWrongComment},
      {"no application", [&] { return key.sign(package, "version=1.1"); }, code::kSignatureWrongComment},
      {"no version", [&] { return key.sign(package, "application=App"); }, code::kSignatureWrongComment},
      {"minisign's default comment", [&] { return key.sign(package, "timestamp:1\tfile:inter1_1.zip"); },
       code::kSignatureWrongComment},
  };
  for (const Case& c : cases) {
    const signature::Verdict verdict = verify(c.signatureText());
    EXPECT_FALSE(verdict.verified) << c.what;
    EXPECT_EQ(verdict.refusal, c.expected) << c.what << ": " << verdict.reason;
    EXPECT_FALSE(verdict.reason.empty()) << c.what;
  }
}

TEST_F(PackageVerifier, RefusesAChangedPackageInBothForms) {
  // The legacy signature has to be made before the package is changed, or it would be a good
  // signature of the changed bytes. SetUp made the prehashed one earlier still.
  const std::string legacy = key.sign(package, kComment, true);
  std::string content = readFile(package);
  content[1000] = 'q';
  writeFile(package, content);
  EXPECT_EQ(verify(good).refusal, code::kSignatureMismatch);
  EXPECT_EQ(verify(legacy).refusal, code::kSignatureMismatch);
  EXPECT_FALSE(verify(good).verified);
}

TEST_F(PackageVerifier, MissingSignatureFileOrPackage) {
  const auto publicKey = signature::parsePublicKey(key.publicKeyLine());
  ASSERT_TRUE(publicKey.has_value());
  // verify() always writes a signature file, so this test calls verifyPackage() itself to leave
  // the file out.
  const signature::Verdict absent =
      signature::verifyPackage(package, dir.sub("none.minisig"), *publicKey, {"App", "1.1", "1.0"});
  EXPECT_EQ(absent.refusal, code::kSignatureMissing);
  writeFile(signaturePath, good);
  const signature::Verdict noPackage =
      signature::verifyPackage(dir.sub("none.zip"), signaturePath, *publicKey, {"App", "1.1", "1.0"});
  EXPECT_FALSE(noPackage.verified);
  // A package that is not there counts as a mismatch; the code for missing speaks only of the
  // signature.
  EXPECT_EQ(noPackage.refusal, code::kSignatureMismatch);
}

TEST_F(PackageVerifier, TheCommentChecksOnlyItsOwnTokens) {
  // Extra tokens and blanks are ignored; a comment without previous= holds for any predecessor.
  EXPECT_TRUE(verify(key.sign(package, "  application=App\tversion=1.1  channel=beta timestamp:5")).verified);
  EXPECT_TRUE(verify(key.sign(package, "application=App version=1.1"), {"App", "1.1", "anything"}).verified);
  // A second token of the same key that names something else is refused.
  EXPECT_EQ(verify(key.sign(package, "application=App version=1.1 version=1.2")).refusal, code::kSignatureWrongComment);
  // Values are compared whole: 1.10 begins with the expected 1.1 and is still another version.
  EXPECT_EQ(verify(key.sign(package, "application=App version=1.10")).refusal, code::kSignatureWrongComment);
}

TEST_F(PackageVerifier, CheckSignatureLeavesThePackageAlone) {
  const auto publicKey = signature::parsePublicKey(key.publicKeyLine());
  ASSERT_TRUE(publicKey.has_value());
  writeFile(signaturePath, good);
  // No package is passed, so a good verdict here covers the signature file and its comment but
  // says nothing about the package's bytes.
  EXPECT_TRUE(signature::checkSignature(signaturePath, *publicKey, {"App", "1.1", "1.0"}).verified);
  EXPECT_EQ(signature::checkSignature(signaturePath, *publicKey, {"App", "2.0", "1.1"}).refusal,
            code::kSignatureWrongComment);
}

// A hash computed as the package arrived stands for its file in the prehashed form: the file is
// not read (here, not there), and a hash of other bytes is refused. The legacy form signs the
// bytes themselves, so it still reads the file.
TEST_F(PackageVerifier, APrehashGivenIsComparedInsteadOfThePackagesFile) {
  const auto publicKey = signature::parsePublicKey(key.publicKeyLine());
  ASSERT_TRUE(publicKey.has_value());
  const std::string content = readFile(package);
  signature::Blake2b hasher;
  hasher.update(content.data(), content.size());
  const signature::Blake2bDigest hash = hasher.finish();
  // finish() has set the hasher back to its start, so it can be used again. The second hash covers
  // all but the last byte of the package.
  hasher.update(content.data(), content.size() - 1);
  const signature::Blake2bDigest shorter = hasher.finish();
  const std::string legacy = key.sign(package, kComment, true);
  const signature::Expectation expected{"App", "1.1", "1.0"};
  const std::string absent = dir.sub("absent.zip");
  writeFile(signaturePath, good);
  // The package's path leads nowhere, so only the hash passed in can have made this succeed.
  const signature::Verdict compared = signature::verifyPackage(absent, signaturePath, *publicKey, expected, &hash);
  EXPECT_TRUE(compared.verified) << compared.reason;
  EXPECT_EQ(compared.trustedComment, kComment);
  // Here the file on disk is the right one and the hash is not. The refusal shows that the given
  // hash decides and that the file is not used as a second chance.
  const signature::Verdict other = signature::verifyPackage(package, signaturePath, *publicKey, expected, &shorter);
  EXPECT_FALSE(other.verified);
  EXPECT_EQ(other.refusal, code::kSignatureMismatch);
  writeFile(signaturePath, legacy);
  // With the legacy form it is the other way round: a wrong hash does no harm while the file is
  // right, and a right hash does not help when the file is absent.
  EXPECT_TRUE(signature::verifyPackage(package, signaturePath, *publicKey, expected, &shorter).verified);
  EXPECT_EQ(signature::verifyPackage(absent, signaturePath, *publicKey, expected, &hash).refusal,
            code::kSignatureMismatch);
}

// Bytes held in memory (a release index) against the signature of the file that held them: the
// same checks but the trusted comment's tokens, which are the caller's.
TEST_F(PackageVerifier, VerifiesBytesHeldInMemory) {
  const auto publicKey = signature::parsePublicKey(key.publicKeyLine());
  ASSERT_TRUE(publicKey.has_value());
  const std::string bytes = readFile(package);
  // Names another application and no version, which verifyPackage() would refuse with a
  // wrong-comment code.
  const std::string anyComment = key.sign(package, "application=Other serial=1");
  MinisignKey otherKey;
  struct Case {
    const char* what;
    std::string bytes;
    std::string signatureText;
    bool verified;
    // Compared only when the case is refused; the accepted cases fill it with a code that is not
    // looked at.
    code::Signature refusal;
  };
  std::string changed = bytes;
  changed[5] = 'q';
  const Case cases[] = {
      {"the prehashed form", bytes, good, true, code::kSignatureMissing},
      {"the legacy form", bytes, key.sign(package, kComment, true), true, code::kSignatureMissing},
      {"a comment of any tokens", bytes, anyComment, true, code::kSignatureMissing},
      {"a byte changed", changed, good, false, code::kSignatureMismatch},
      {"a byte more", bytes + "x", good, false, code::kSignatureMismatch},
      {"no signature", bytes, "", false, code::kSignatureMissing},
      {"not a signature", bytes, "<html>Not Found</html>\n", false, code::kSignatureMalformed},
      {"another key", bytes, otherKey.sign(package, kComment), false, code::kSignatureOtherKey},
      {"the comment edited", bytes, replaced(good, "version=1.1", "version=1.2"), false, code::kSignatureMismatch},
  };
  for (const Case& c : cases) {
    const signature::Verdict verdict = signature::verifyBytes(c.bytes, c.signatureText, *publicKey);
    EXPECT_EQ(verdict.verified, c.verified) << c.what << ": " << verdict.reason;
    if (!c.verified) {
      EXPECT_EQ(verdict.refusal, c.refusal) << c.what << ": " << verdict.reason;
    }
  }
  // The comment is handed back because verifyBytes() does not judge its tokens: the caller has to
  // read them here and decide.
  EXPECT_EQ(signature::verifyBytes(bytes, anyComment, *publicKey).trustedComment, "application=Other serial=1");
}

}  // namespace

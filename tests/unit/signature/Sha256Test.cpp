// SHA-256 against the standard's test vectors, fed at once and piece by piece, and the digest's
// text form.
#include "signature/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Vector {
  const char* what;
  std::string message;
  const char* digest;
};

// The tests below use entries 0 and 1 by position as the empty message and "abc", so new vectors
// belong at the end. The third message has 56 bytes: with the padding byte and the 8-byte length
// it needs 65, one more than a 64-byte block holds.
const Vector kVectors[] = {
    {"the empty message", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, GivesTheStandardsDigestsAtOnce) {
  for (const Vector& v : kVectors) EXPECT_EQ(signature::digestText(signature::sha256(v.message)), v.digest) << v.what;
}

TEST(Sha256Test, GivesTheSameDigestFedInPiecesOfAnySize) {
  for (const Vector& v : kVectors) {
    // 63, 64 and 65 lie around the block size. 99991 divides no message evenly: a million bytes
    // make ten such pieces and a last one of 90. For the empty message update() is never called.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{63}, size_t{64}, size_t{65}, size_t{4096}, size_t{99991}}) {
      signature::Sha256 hasher;
      for (size_t at = 0; at < v.message.size(); at += piece)
        hasher.update(v.message.data() + at, std::min(piece, v.message.size() - at));
      EXPECT_EQ(signature::digestText(hasher.finish()), v.digest) << v.what << " in pieces of " << piece;
    }
  }
}

TEST(Sha256Test, AFinishedHasherStartsAgainFromNothing) {
  signature::Sha256 hasher;
  hasher.update("abc", 3);
  EXPECT_EQ(signature::digestText(hasher.finish()), kVectors[1].digest);
  // Nothing was fed since the last finish(), so the digest is that of the empty message.
  EXPECT_EQ(signature::digestText(hasher.finish()), kVectors[0].digest);
  hasher.update("ab", 2);
  hasher.update("c", 1);
  EXPECT_EQ(signature::digestText(hasher.finish()), kVectors[1].digest);
}

TEST(Sha256Test, ReadsBackOnlyTheDigestsOwnText) {
  const std::string text = kVectors[1].digest;
  const auto digest = signature::parseDigestText(text);
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, signature::sha256("abc"));
  std::string upper = text;
  upper[0] = 'B';
  // Texts of 63 and 65 characters, then some of the right length with one wrong character. The
  // capital B would have the same value as a hex digit, yet only lower case is accepted.
  for (const std::string& other : {std::string(), text.substr(1), text + "0", upper, "g" + text.substr(1),
                                   " " + text.substr(1), text.substr(0, 63) + "\n"})
    EXPECT_FALSE(signature::parseDigestText(other)) << other;
}

}  // namespace

// BLAKE2b-512 against the published test vectors (RFC 7693 for "abc"), fed at once and piece by
// piece, and a copy that goes on from where its original was.
#include "signature/Blake2b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "signature/Sha256.h"

namespace {

std::string hex(const signature::Blake2bDigest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

signature::Blake2bDigest hashOf(const std::string& message, size_t piece) {
  signature::Blake2b hasher;
  for (size_t at = 0; at < message.size(); at += piece)
    hasher.update(message.data() + at, std::min(piece, message.size() - at));
  return hasher.finish();
}

struct Vector {
  const char* what;
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"the empty message", "",
     "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
     "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
    {"abc", "abc",
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
     "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
};

TEST(Blake2bTest, GivesThePublishedHashesInPiecesOfAnySize) {
  for (const Vector& v : kVectors)
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{128}})
      EXPECT_EQ(hex(hashOf(v.message, piece)), v.digest) << v.what << " in pieces of " << piece;
  const std::string long_(300001, 'z');
  for (const size_t piece : {size_t{127}, size_t{128}, size_t{129}, size_t{65536}})
    EXPECT_EQ(hashOf(long_, piece), hashOf(long_, long_.size())) << "pieces of " << piece;
}

TEST(Blake2bTest, FinishStartsAgainFromNothing) {
  signature::Blake2b hasher;
  hasher.update("abc", 3);
  EXPECT_EQ(hex(hasher.finish()), kVectors[1].digest);
  EXPECT_EQ(hex(hasher.finish()), kVectors[0].digest);
}

// A copy kept at a point and the original each go on with other bytes: each gives the hash of
// its own bytes. The same holds for SHA-256, which the part and package digests copy the same way.
TEST(Blake2bTest, ACopyGoesOnFromTheSameBytes) {
  signature::Blake2b original;
  original.update("ab", 2);
  signature::Blake2b kept = original;
  original.update("X", 1);
  kept.update("c", 1);
  EXPECT_EQ(hex(kept.finish()), kVectors[1].digest);
  EXPECT_EQ(original.finish(), hashOf("abX", 3));
  signature::Blake2b assigned;
  assigned.update("zzz", 3);
  original.update("ab", 2);
  assigned = original;
  assigned.update("c", 1);
  EXPECT_EQ(hex(assigned.finish()), kVectors[1].digest);

  signature::Sha256 digest;
  digest.update("ab", 2);
  signature::Sha256 keptDigest = digest;
  digest.update("X", 1);
  keptDigest.update("c", 1);
  EXPECT_EQ(signature::digestText(keptDigest.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest.finish(), signature::sha256("abX"));
}

}  // namespace

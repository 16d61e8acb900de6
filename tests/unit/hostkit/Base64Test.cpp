// Strict Base64: the one canonical text of the bytes, and nothing else; the same verdicts as
// libsodium's decoder (original alphabet, padding required).
#include "hostkit/Base64.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ondravel::hostkit::decodeBase64;

// `size` is the decoded length the caller asks for, not the length of the text. `bytes` is
// compared only when the text is accepted.
struct Case {
  const char* name;
  std::string text;
  size_t size;
  bool accepted;
  std::vector<uint8_t> bytes;
};

TEST(Base64, AcceptsOnlyTheCanonicalPaddedText) {
  // The "bits past" rows fail on unused bits. In "TQ==" the Q is 16 (010000): two bits finish the
  // byte and the other four are zero. In "TR==" the R is 17 (010001), so a leftover bit is set and
  // the text is not canonical.
  const Case cases[] = {
      {.name = "empty", .text = "", .size = 0, .accepted = true, .bytes = {}},
      {.name = "three bytes", .text = "TWFu", .size = 3, .accepted = true, .bytes = {'M', 'a', 'n'}},
      {.name = "one byte", .text = "TQ==", .size = 1, .accepted = true, .bytes = {'M'}},
      {.name = "two bytes", .text = "TWE=", .size = 2, .accepted = true, .bytes = {'M', 'a'}},
      {.name = "every digit value", .text = "+/9z", .size = 3, .accepted = true, .bytes = {0xFB, 0xFF, 0x73}},
      {.name = "missing padding", .text = "TQ", .size = 1, .accepted = false, .bytes = {}},
      {.name = "padding short", .text = "TWE", .size = 2, .accepted = false, .bytes = {}},
      {.name = "extra padding", .text = "TQ===", .size = 1, .accepted = false, .bytes = {}},
      {.name = "padding inside", .text = "T=E=", .size = 2, .accepted = false, .bytes = {}},
      {.name = "bits past the byte", .text = "TR==", .size = 1, .accepted = false, .bytes = {}},
      {.name = "bits past two bytes", .text = "TWF=", .size = 2, .accepted = false, .bytes = {}},
      {.name = "url alphabet", .text = "-_9z", .size = 3, .accepted = false, .bytes = {}},
      {.name = "blank", .text = "TW u", .size = 3, .accepted = false, .bytes = {}},
      {.name = "another size", .text = "TWFu", .size = 2, .accepted = false, .bytes = {}},
  };
  for (const Case& c : cases) {
    // The marker byte checks both outcomes: an accepted text must replace it, even with nothing
    // for the empty text, and a refused one must leave the output as it was.
    std::vector<uint8_t> bytes = {0xAA};
    EXPECT_EQ(decodeBase64(c.text, c.size, bytes), c.accepted) << c.name;
    EXPECT_EQ(bytes, c.accepted ? c.bytes : std::vector<uint8_t>{0xAA}) << c.name;
  }
}

// libsodium's verdict and bytes for the same text and size.
bool sodiumDecode(const std::string& text, size_t size, std::vector<uint8_t>& bytes) {
  // The encoded length counts the terminating zero, hence the minus one: size 1 gives 5 - 1 = 4
  // characters. A text of another length is refused before decoding.
  if (text.size() != sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL) - 1) return false;
  std::vector<uint8_t> decoded(size);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // With an end pointer given, libsodium can succeed while leaving trailing characters unread, so
  // the decoder must also have consumed the whole text and produced exactly `size` bytes.
  if (length != size || end != text.data() + text.size()) return false;
  // The output is set only on success, so after a refusal it stays empty and can be compared with
  // our decoder's untouched vector.
  bytes = decoded;
  return true;
}

// Texts near the canonical ones: each one encoded, then one character changed to another digit,
// to '=' or to a character outside the alphabet.
TEST(Base64, GivesLibsodiumsVerdictOnTextsNearTheCanonicalOnes) {
  // sodium_init() gives 1 when the library is already initialised, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20);
  const std::string changes = "AZaz09+/=-_ .";
  // The sizes cover each padding form: 3 and 42 need none, 2, 32 and 74 end in one '=', and 1 and
  // 64 end in two.
  for (size_t size : {1u, 2u, 3u, 32u, 42u, 64u, 74u}) {
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> input(size);
      for (uint8_t& byte : input) byte = static_cast<uint8_t>(random());
      std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
      sodium_bin2base64(text.data(), text.size(), input.data(), input.size(), sodium_base64_VARIANT_ORIGINAL);
      // Drops the terminating zero that libsodium writes, which the buffer had to have room for.
      text.pop_back();
      // Round 0 keeps the canonical text. In later rounds the new character may equal the old one
      // or give another valid text, so the expected verdict comes from libsodium rather than being
      // assumed a refusal.
      if (round > 0) text[random() % text.size()] = changes[random() % changes.size()];
      std::vector<uint8_t> ours, theirs;
      const bool accepted = decodeBase64(text, size, ours);
      ASSERT_EQ(accepted, sodiumDecode(text, size, theirs)) << text;
      EXPECT_EQ(ours, theirs) << text;
      // Without this check, two decoders that both refused the canonical text would still agree
      // and pass.
      if (round == 0) {
        EXPECT_TRUE(accepted) << text;
      }
    }
  }
}

}  // namespace

#pragma once
// A minisign signature file, four lines:
//   untrusted comment: <text>
//   <Base64 of the algorithm "ED" (the BLAKE2b-512 of the file signed) or "Ed" (the file itself),
//    the 8-byte key id and the 64-byte Ed25519 signature>
//   trusted comment: <text>
//   <Base64 of the 64-byte global signature, over the signature and the trusted comment's text>
// Lines end with LF or CR LF; blank lines may follow the last one, nothing else.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "signature/PublicKey.h"

namespace signature {

struct MinisignSignature {
  // A whole signature file is never longer; each comment line holds at most kMaxCommentLine bytes.
  static constexpr size_t kMaxText = 4096;
  static constexpr size_t kMaxCommentLine = 1024;

  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId keyId{};
  std::array<uint8_t, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> globalSignature{};
};

// The signature of a file's text; nothing when the text is not exactly that form, or is longer
// than kMaxText.
std::optional<MinisignSignature> parseSignature(const std::string& text);

}  // namespace signature

#pragma once
// Checks a package against its minisign signature and the configured key: the key id, the global
// signature over the signature and the trusted comment, the trusted comment's tokens
// (TrustedComment.h), then the package itself. The prehashed form is read in pieces (BLAKE2b-512,
// bounded memory); the legacy form needs the whole package in memory, so it is refused for a
// package above kMaxLegacyPackage bytes. Bytes held in memory (a release index) are checked the
// same way, but for the trusted comment, whose form is theirs.
#include <cstdint>
#include <string>

#include "hostkit/Codes.h"
#include "signature/Blake2b.h"
#include "signature/PublicKey.h"
#include "signature/TrustedComment.h"

namespace signature {

inline constexpr uint64_t kMaxLegacyPackage = uint64_t{64} << 20;

struct Verdict {
  bool verified = false;
  code::Signature refusal = code::kSignatureMissing;  // when not verified
  std::string reason;                                 // when not verified, for the log
  std::string trustedComment;                         // once the global signature held
};

// Everything but the package: the signature file at signaturePath (at most
// MinisignSignature::kMaxText bytes; kSignatureMissing when it is absent or empty), its key id,
// its global signature and its trusted comment. Lets a version be refused before its package is
// fetched.
Verdict checkSignature(const std::string& signaturePath, const PublicKey& key, const Expectation& expected);
// checkSignature, then the package at packagePath. prehash, when given, is the package's
// BLAKE2b-512 computed as its bytes arrived: a prehashed signature is then compared with it and
// the file is not read (a legacy one still reads the file).
Verdict verifyPackage(const std::string& packagePath, const std::string& signaturePath, const PublicKey& key,
                      const Expectation& expected, const Blake2bDigest* prehash = nullptr);
// The signature text (the same bound and form as checkSignature's file, its key id and its global
// signature), then the bytes it signs, held in memory (a release index); the trusted comment is
// the caller's to check, against what the bytes say. kSignatureMissing for an empty text.
Verdict verifyBytes(const std::string& bytes, const std::string& signatureText, const PublicKey& key);

}  // namespace signature

/*
 * Checks a minisign signature against one public key, then the package or the bytes it signs.
 * checkSignatureForm comes first on both paths: it parses the text, compares the key id, starts
 * libsodium and checks the global signature. For a package, checkSignatureText then compares the
 * trusted comment with what is expected, and only after that does checkPackage look at the package
 * itself. The first check that fails gives the Verdict its code and its reason for the log.
 */
#include "signature/PackageVerifier.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

#include "base/StdioFile.h"
#include "platform/FileSystem.h"
#include "signature/Blake2b.h"
#include "signature/BoundedText.h"
#include "signature/MinisignSignature.h"
#include "signature/Sodium.h"

namespace signature {

namespace {
constexpr size_t kPiece = size_t{256} * 1024;

Verdict accepted() {
  Verdict verdict;
  verdict.verified = true;
  return verdict;
}

// Leaves verified at its default, so callers must test that field before they use the rest.
Verdict refused(code::Signature refusal, std::string reason) {
  Verdict verdict;
  verdict.refusal = refusal;
  verdict.reason = std::move(reason);
  return verdict;
}

Verdict mismatched() { return refused(code::kSignatureMismatch, "le paquet ne correspond pas à sa signature"); }

// libsodium returns 0 when the signature is valid.
bool holds(const uint8_t* signature, const uint8_t* message, size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature, message, length, key.key.data()) == 0;
}

// The signature over the message: of its BLAKE2b-512 in the prehashed form, of itself in the legacy one.
bool messageHolds(const MinisignSignature& signature, const uint8_t* message, size_t length, const PublicKey& key) {
  if (!signature.prehashed) return holds(signature.signature.data(), message, length, key);
  // crypto_generichash_BYTES_MAX is 64, the length of BLAKE2b-512. The length is part of BLAKE2b's
  // parameters, so a shorter output would be another hash and not a prefix of this one.
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), message, length, nullptr, 0);
  return holds(signature.signature.data(), hash.data(), hash.size(), key);
}

bool globalSignatureHolds(const MinisignSignature& signature, const PublicKey& key) {
  // The signed message is the 64 raw signature bytes followed directly by the comment's text,
  // without its "trusted comment: " prefix or its line end. This ties the comment to this one
  // signature: moved to another file's signature, it no longer holds.
  std::vector<uint8_t> signed_(signature.signature.begin(), signature.signature.end());
  signed_.insert(signed_.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  return holds(signature.globalSignature.data(), signed_.data(), signed_.size(), key);
}

// The BLAKE2b-512 of the file, read in pieces; false when it cannot be read.
bool hashFile(std::FILE* file, Blake2bDigest& hash) {
  Blake2b hasher;
  std::vector<uint8_t> piece(kPiece);
  // fread gives 0 both at the end and on an error, hence the ferror test after the loop; without
  // it, a file cut short by a read error would be hashed as if it were whole.
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), file)) > 0;) hasher.update(piece.data(), n);
  if (std::ferror(file)) return false;
  hash = hasher.finish();
  return true;
}

// The whole file when it holds at most kMaxLegacyPackage bytes.
bool readWhole(std::FILE* file, std::vector<uint8_t>& content) {
  std::vector<uint8_t> piece(kPiece);
  for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), file)) > 0;) {
    // Tested before the piece is added, so content never grows past kMaxLegacyPackage. A file of
    // exactly that size is accepted.
    if (content.size() + n > kMaxLegacyPackage) return false;
    content.insert(content.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return !std::ferror(file);
}

// The package's hash, as given or read from its file; false when the file cannot be read.
bool packageHash(const std::string& packagePath, const Blake2bDigest* prehash, Blake2bDigest& hash) {
  // A caller that hashed the package as its bytes passed gives the result here, and the file is
  // not read again. The hash is taken as given, so it must be the BLAKE2b-512 of that very
  // package.
  if (prehash) {
    hash = *prehash;
    return true;
  }
  StdioFile package(platform::openRegularFileForReading(packagePath));
  return package && hashFile(package.get(), hash);
}

// The legacy form signs the file's own bytes, so the whole package has to be in memory and a hash
// computed beforehand is of no use.
Verdict checkLegacy(const std::string& packagePath, const MinisignSignature& signature, const PublicKey& key) {
  StdioFile package(platform::openRegularFileForReading(packagePath));
  if (!package) return refused(code::kSignatureMismatch, "paquet illisible");
  std::vector<uint8_t> content;
  // readWhole fails alike for a read error and for a package over the limit, so the message names
  // both cases. Shifting by 20 turns bytes into MiB.
  if (!readWhole(package.get(), content))
    return refused(code::kSignatureMalformed,
                   "signature de forme ancienne (Ed) refusée pour un paquet illisible "
                   "ou de plus de " +
                       std::to_string(kMaxLegacyPackage >> 20) + " Mio");
  return messageHolds(signature, content.data(), content.size(), key) ? accepted() : mismatched();
}

Verdict checkPackage(const std::string& packagePath, const Blake2bDigest* prehash, const MinisignSignature& signature,
                     const PublicKey& key) {
  // The signature's form decides: the legacy one leaves prehash unused and always reads the file.
  if (!signature.prehashed) return checkLegacy(packagePath, signature, key);
  Blake2bDigest hash{};
  if (!packageHash(packagePath, prehash, hash)) return refused(code::kSignatureMismatch, "paquet illisible");
  return holds(signature.signature.data(), hash.data(), hash.size(), key) ? accepted() : mismatched();
}

// Everything of a signature's text but its trusted comment's tokens: present, of the minisign
// form, made with the key, its global signature holding; the signature read when they hold.
Verdict checkSignatureForm(const std::string& text, const PublicKey& key, std::optional<MinisignSignature>& signature) {
  if (text.empty()) return refused(code::kSignatureMissing, "signature vide");
  // Set before the later checks, so the caller may find a signature here even after a refusal. It
  // may be used only when the verdict is verified.
  signature = parseSignature(text);
  if (!signature) return refused(code::kSignatureMalformed, "signature mal formée");
  // Compared before any cryptography, so that a signature by another key is reported as such, with
  // both key ids, and not as a mismatch.
  if (signature->keyId != key.id)
    return refused(code::kSignatureOtherKey,
                   "signée par la clé " + keyIdText(signature->keyId) + " et non par la clé " + keyIdText(key.id));
  if (!startSodium()) return refused(code::kSignatureMismatch, "la bibliothèque de vérification ne peut démarrer");
  if (!globalSignatureHolds(*signature, key))
    return refused(code::kSignatureMismatch, "le commentaire de confiance ne correspond pas à la signature");
  Verdict verdict = accepted();
  // Handed out only once the global signature holds, so a comment in a Verdict was signed with the
  // key.
  verdict.trustedComment = signature->trustedComment;
  return verdict;
}

// The checks of checkSignature; the signature read when they hold.
Verdict checkSignatureText(const std::string& signaturePath, const PublicKey& key, const Expectation& expected,
                           std::optional<MinisignSignature>& signature) {
  std::string text;
  switch (readBoundedText(signaturePath, MinisignSignature::kMaxText, text)) {
    case TextRead::Absent: return refused(code::kSignatureMissing, "pas de signature");
    case TextRead::TooLarge: return refused(code::kSignatureMalformed, "signature trop longue");
    case TextRead::Read: break;
  }
  Verdict verdict = checkSignatureForm(text, key, signature);
  if (!verdict.verified) return verdict;
  // commentRefusal gives the reason the comment is refused, or an empty text when it agrees with
  // what is expected.
  const std::string refusal = commentRefusal(signature->trustedComment, expected);
  if (refusal.empty()) return verdict;
  Verdict wrongComment = refused(code::kSignatureWrongComment, refusal);
  // The comment is genuine though not the expected one, so it goes with the refusal for the caller
  // to see.
  wrongComment.trustedComment = verdict.trustedComment;
  return wrongComment;
}
}  // namespace

// Does not open the package: a verified verdict here speaks for the signature file and its comment
// alone.
Verdict checkSignature(const std::string& signaturePath, const PublicKey& key, const Expectation& expected) {
  std::optional<MinisignSignature> signature;
  return checkSignatureText(signaturePath, key, expected, signature);
}

Verdict verifyPackage(const std::string& packagePath, const std::string& signaturePath, const PublicKey& key,
                      const Expectation& expected, const Blake2bDigest* prehash) {
  std::optional<MinisignSignature> signature;
  // The small signature file is settled first, so a wrong key or comment is refused without
  // reading a large package.
  Verdict verdict = checkSignatureText(signaturePath, key, expected, signature);
  if (!verdict.verified) return verdict;
  // signature is set here, since checkSignatureText verifies nothing without having parsed one.
  // checkPackage makes a new Verdict, so the comment has to be copied into it.
  Verdict package = checkPackage(packagePath, prehash, *signature, key);
  package.trustedComment = verdict.trustedComment;
  return package;
}

// For a text already in memory, in either signature form. It takes no Expectation, so the trusted
// comment is returned without being compared with anything; that is left to the caller.
Verdict verifyBytes(const std::string& bytes, const std::string& signatureText, const PublicKey& key) {
  std::optional<MinisignSignature> signature;
  Verdict verdict = checkSignatureForm(signatureText, key, signature);
  if (!verdict.verified) return verdict;
  // An empty text is checked like any other, as a message of length 0.
  if (!messageHolds(*signature, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), key)) {
    Verdict mismatch = refused(code::kSignatureMismatch, "le texte ne correspond pas à sa signature");
    mismatch.trustedComment = verdict.trustedComment;
    return mismatch;
  }
  return verdict;
}

}  // namespace signature

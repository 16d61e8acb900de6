/*
 * Decides whether a received release index may be used, and gives back either the index or a
 * refusal with its code and reason. The checks run in a fixed order: the signature when a key is
 * given, then the parsing, then the signed comment, the application and the expiry. The first that
 * fails ends the decision, so with a key nothing is parsed from bytes whose signature did not
 * hold.
 */
#include "releaseindex/IndexAcceptance.h"

#include "signature/PackageVerifier.h"

namespace releaseindex {

namespace {
Acceptance refused(code::Signature refusal, std::string reason) {
  Acceptance acceptance;
  acceptance.refusal = Refusal{refusal, std::move(reason)};
  return acceptance;
}

// The signature's checks under the key: its trusted comment when it holds for the index's bytes.
std::optional<std::string> signedComment(const IndexAnswer& answer, const signature::PublicKey& key,
                                         std::string& refusal) {
  if (answer.signature.empty()) {
    refusal = "index non signé";
    return std::nullopt;
  }
  const signature::Verdict verdict = signature::verifyBytes(answer.index, answer.signature, key);
  if (verdict.verified) return verdict.trustedComment;
  refusal = "signature de l'index refusée : " + verdict.reason;
  return std::nullopt;
}

// What an index that reads says that this host must refuse.
std::optional<Acceptance> contentRefusal(const ReleaseIndex& index, const std::optional<std::string>& comment,
                                         const std::string& application, Clock::time_point now) {
  // Without a key there is no comment to compare. With one, the signed text must equal the text
  // rebuilt from the index, character for character.
  if (comment && *comment != trustedCommentOf(index))
    return refused(code::kIndexMissing,
                   "le commentaire de confiance \"" + *comment + "\" n'est pas \"" + trustedCommentOf(index) + "\"");
  if (index.application != application)
    return refused(code::kIndexMissing, "index de l'application " + index.application + " et non " + application);
  // Tested last: kIndexExpired is given only to an index that passed the checks before it.
  if (isExpired(index, now)) return refused(code::kIndexExpired, "index expiré depuis " + index.expires);
  return std::nullopt;
}
}  // namespace

Acceptance acceptIndex(const IndexAnswer& answer, const signature::PublicKey* key, const std::string& application,
                       Clock::time_point now) {
  std::optional<std::string> comment;
  if (key) {
    std::string refusal;
    comment = signedComment(answer, *key, refusal);
    if (!comment) return refused(code::kIndexMissing, refusal);
  }
  IndexReading reading = readIndex(answer.index);
  if (!reading.index) return refused(code::kIndexMissing, "index mal formé, " + reading.refusal);
  if (auto refusal = contentRefusal(*reading.index, comment, application, now)) return std::move(*refusal);
  Acceptance acceptance;
  acceptance.index = std::move(reading.index);
  // Without a key an index can still be accepted, but it is marked as not verified.
  acceptance.verified = key != nullptr;
  return acceptance;
}

std::string trustedCommentOf(const ReleaseIndex& index) {
  // For application demo and serial 12 the text begins "application=demo serial=12 expires="; a
  // change of order or spacing here would refuse indexes signed with the present form.
  return "application=" + index.application + " serial=" + std::to_string(index.serial) + " expires=" + index.expires;
}

// The expiry second itself counts as expired: with expiresAt 1000, a clock at 999.9 floors to 999
// and passes, while 1000.0 does not.
bool isExpired(const ReleaseIndex& index, Clock::time_point now) {
  // The system clock counts from 1970-01-01T00:00:00Z, as expiresAt does. Compared in whole
  // seconds: a nanosecond count cannot hold every four-digit year.
  return std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count() >= index.expiresAt;
}

}  // namespace releaseindex

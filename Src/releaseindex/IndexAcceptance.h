#pragma once
// Whether a source's index may be used: signed by the configured key for this application, and
// not expired. With a key, the signature (minisign, over the index's bytes) must hold and its
// trusted comment must be exactly `application=NAME serial=N expires=TIME`, the values of the
// index's lines 2 to 4. Without a key the index is read and used unverified (its digests still
// catch a broken or changed file); the caller says so in its log. The host's clock is the
// reference of the expiry. Whether it is older than one already seen is SerialStore's to say.
#include <chrono>
#include <optional>
#include <string>

#include "releaseindex/IndexAnswer.h"
#include "releaseindex/ReleaseIndex.h"
#include "signature/PublicKey.h"

namespace releaseindex {

using Clock = std::chrono::system_clock;

struct Acceptance {
  std::optional<ReleaseIndex> index;  // the index, when it may be used
  bool verified = false;              // its signature held under the key; false when accepted without a key
  Refusal refusal;                    // when it may not be used
};

// In this order: with a key, the signature (kIndexMissing when there is none, or it does not hold
// for the index's bytes under this key, whatever signature code the verifier gives: its reason is
// kept); the text (kIndexMissing when readIndex refuses it); with a key, the trusted comment
// (kIndexMissing when it is not exactly the index's own); the application of line 2, which must be
// the argument application (NOM_APPLICATION) exactly, case included (kIndexMissing); the expiry
// against now (kIndexExpired). key: nullptr when none is configured.
Acceptance acceptIndex(const IndexAnswer& answer, const signature::PublicKey* key, const std::string& application,
                       Clock::time_point now);

// The trusted comment the publisher signs the index with.
std::string trustedCommentOf(const ReleaseIndex& index);
// True once the clock reads the index's expiry or later.
bool isExpired(const ReleaseIndex& index, Clock::time_point now);

}  // namespace releaseindex

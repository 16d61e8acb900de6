#pragma once
// Who is offered a version, and from when (README, "Staged rollout"): each installation holds a
// bucket from 0 to kBuckets - 1, drawn once; a version's rollout covers the buckets below a bound
// that may grow by steps at set times. A version marked critical is offered to every bucket at
// once, whatever its rollout says; a version without a rollout is offered to every bucket, as
// versions were before rollouts existed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/RolloutBucket.h"

namespace releaseindex {

inline constexpr uint32_t kBuckets = ondravel::hostkit::kRolloutBuckets;

// From the instant `from` (seconds since 1970 UTC; none: from the start), the buckets below
// `covered` are offered the version: a percentage P covers P * kBuckets / 100 buckets.
struct RolloutStep {
  uint32_t covered = kBuckets;
  std::optional<int64_t> from;
};

struct Rollout {
  std::vector<RolloutStep> steps;  // empty: every bucket, at once
  bool critical = false;           // the version's `critical` line: every bucket, whatever the steps
};

// The steps of a `rollout` line's fields after its keyword: each `PERCENT` (0 to 100, no sign, no
// leading zero) or `PERCENT@TIME` (TIME as an `expires` line writes it); a step without a time
// only first; the times growing strictly. Nothing when a field is not one.
std::optional<std::vector<RolloutStep>> readRolloutSteps(const std::vector<std::string>& fields);

// The buckets the rollout covers at the instant now: those of the last step whose time has come
// (none before the first step's time), every bucket for a critical version or one without steps.
uint32_t coveredBuckets(const Rollout& rollout, int64_t now);

// Whether an installation of that bucket is offered the version at now.
bool isOffered(const Rollout& rollout, uint32_t bucket, int64_t now);

}  // namespace releaseindex

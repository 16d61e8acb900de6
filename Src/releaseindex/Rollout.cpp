/*
 * Turns the fields of a `rollout` line into steps of strictly growing times, an order that
 * coveredBuckets then relies on to find the bound isOffered compares a bucket with.
 */
#include "releaseindex/Rollout.h"

#include "hostkit/IndexFields.h"
#include "releaseindex/ReleaseIndex.h"

namespace releaseindex {

namespace {
constexpr uint64_t kWholePercent = 100;

// PERCENT or PERCENT@TIME.
std::optional<RolloutStep> readStep(const std::string& field) {
  // Without an '@' this is npos, and substr(0, at) below then takes the whole field as the
  // percentage.
  const size_t at = field.find('@');
  uint64_t percent = 0;
  if (!ondravel::hostkit::readNumber(field.substr(0, at), 3, percent) || percent > kWholePercent) return std::nullopt;
  RolloutStep step;
  // Computed in 64 bits and rounded down: 0 covers no bucket, 100 exactly kBuckets.
  step.covered = static_cast<uint32_t>(percent * kBuckets / kWholePercent);
  if (at == std::string::npos) return step;
  int64_t from = 0;
  if (!readIndexTime(field.substr(at + 1), from)) return std::nullopt;
  step.from = from;
  return step;
}
}  // namespace

std::optional<std::vector<RolloutStep>> readRolloutSteps(const std::vector<std::string>& fields) {
  std::vector<RolloutStep> steps;
  for (const std::string& field : fields) {
    const std::optional<RolloutStep> step = readStep(field);
    if (!step) return std::nullopt;
    // A step without a time holds from the start: nothing can come before it.
    const bool ordered = steps.empty() ? true : step->from && (!steps.back().from || *steps.back().from < *step->from);
    // "10 50@T" passes; "10@T 50" is refused, and so is a second step at the same T.
    if (!ordered) return std::nullopt;
    steps.push_back(*step);
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

uint32_t coveredBuckets(const Rollout& rollout, int64_t now) {
  if (rollout.critical || rollout.steps.empty()) return kBuckets;
  uint32_t covered = 0;  // before the first step's time, nobody
  for (const RolloutStep& step : rollout.steps) {
    // Times grow strictly, so the steps after this one are still to come too. A step whose time
    // equals now already counts.
    if (step.from && *step.from > now) break;
    covered = step.covered;
  }
  return covered;
}

bool isOffered(const Rollout& rollout, uint32_t bucket, int64_t now) { return bucket < coveredBuckets(rollout, now); }

}  // namespace releaseindex

#pragma once
// What an operation below the exports did: success, or the primary and secondary codes of its
// failure. Functions return it; the operation that owns the work publishes it in the status record
// (CErreur) once, where the first-error rule is applied. The record is the component's interface to
// the host, not a channel between its own functions.
#include <cstdint>

#include "hostkit/Codes.h"

struct Outcome {
  int32_t primary = code::kOk;
  int32_t secondary = code::kNoDetail;

  static constexpr Outcome success() { return Outcome{}; }
  static constexpr Outcome failure(int32_t primary, int32_t secondary = code::kNoDetail) {
    return Outcome{primary, secondary};
  }
  constexpr bool ok() const { return primary == code::kOk; }
  constexpr bool operator==(const Outcome& other) const {
    return primary == other.primary && secondary == other.secondary;
  }
  constexpr bool operator!=(const Outcome& other) const { return !(*this == other); }
};

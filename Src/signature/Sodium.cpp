#include "signature/Sodium.h"

#include <sodium.h>

namespace signature {

bool startSodium() {
  // sodium_init is idempotent and safe from several threads; 1 means it ran before.
  static const bool started = sodium_init() >= 0;
  return started;
}

uint32_t randomBelow(uint32_t bound) {
  // Without the library nothing of the verifier runs either; randombytes_uniform still answers.
  static_cast<void>(startSodium());
  return randombytes_uniform(bound);
}

}  // namespace signature

#include "signature/Sodium.h"

#include <sodium.h>

namespace signature {

bool startSodium() {
  // sodium_init is idempotent and safe from several threads; 1 means it ran before.
  static const bool started = sodium_init() >= 0;
  return started;
}

}  // namespace signature

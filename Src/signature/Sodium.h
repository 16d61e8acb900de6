#pragma once
// The cryptographic library behind the verifier, started once per process, and its random numbers.
#include <cstdint>

namespace signature {

// Starts the library (once, whatever the thread); false when it cannot run here.
bool startSodium();

// A number from 0 to bound - 1, each as likely (libsodium's randombytes_uniform, the library
// started first); bound at least 1.
uint32_t randomBelow(uint32_t bound);

}  // namespace signature

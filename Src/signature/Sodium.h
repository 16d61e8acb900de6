#pragma once
// The cryptographic library behind the verifier, started once per process.
namespace signature {

// Starts the library (once, whatever the thread); false when it cannot run here.
bool startSodium();

}  // namespace signature

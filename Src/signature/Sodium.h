#pragma once
// The cryptographic library behind the verifier, started once per process.
#include <cstdint>
#include <string>
#include <vector>

namespace signature {

// Starts the library (once, whatever the thread); false when it cannot run here.
bool startSodium();
// The bytes of standard Base64 text (with padding), or false for anything else: other characters,
// blanks included, a wrong padding, or another length than `size` bytes.
bool decodeBase64(const std::string& text, size_t size, std::vector<uint8_t>& bytes);

}  // namespace signature

#pragma once
// Standard Base64 (RFC 4648, with padding), read strictly: the text of a minisign key or signature.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondravel::hostkit {

// The bytes of standard Base64 text (with padding), or false for anything else: other characters,
// blanks included, a wrong padding, bits set past the last byte, or another length than `size`
// bytes. bytes is left as it was on false.
bool decodeBase64(const std::string& text, size_t size, std::vector<uint8_t>& bytes);

}  // namespace ondravel::hostkit

#pragma once
// Bytes that deflate cannot shrink much, the same for the same seed: a package of them has the
// size its content gives, so that its parts' cuts fall inside it.
#include <cstddef>
#include <string>

namespace testsupport {

std::string unevenBytes(size_t size, unsigned seed);

}  // namespace testsupport

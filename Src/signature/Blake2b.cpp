#include "signature/Blake2b.h"

#include <sodium.h>

#include "signature/Sodium.h"

namespace signature {

// libsodium picks its fastest BLAKE2b for the processor when it starts (startSodium); before,
// or if it cannot start, its portable code gives the same hash.
struct Blake2b::State {
  crypto_generichash_state sodium;
};

namespace {
void start(crypto_generichash_state& state) {
  startSodium();
  crypto_generichash_init(&state, nullptr, 0, std::tuple_size<Blake2bDigest>::value);
}
}  // namespace

Blake2b::Blake2b() : m_state(std::make_unique<State>()) { start(m_state->sodium); }

Blake2b::~Blake2b() = default;

Blake2b::Blake2b(const Blake2b& other) : m_state(std::make_unique<State>(*other.m_state)) {}

Blake2b& Blake2b::operator=(const Blake2b& other) {
  *m_state = *other.m_state;
  return *this;
}

void Blake2b::update(const void* data, size_t size) {
  crypto_generichash_update(&m_state->sodium, static_cast<const unsigned char*>(data), size);
}

Blake2bDigest Blake2b::finish() {
  Blake2bDigest digest{};
  crypto_generichash_final(&m_state->sodium, digest.data(), digest.size());
  start(m_state->sodium);
  return digest;
}

}  // namespace signature

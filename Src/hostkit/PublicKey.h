#pragma once
// A minisign public key: the Base64 line that `minisign -G` prints ("RW..."), of the algorithm
// "Ed", the 8-byte key id and the 32-byte Ed25519 key; or a minisign.pub file, that line after an
// "untrusted comment:" line. Read the same way by the component and by a host that says which key
// its packages are verified with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ondravel::hostkit {

// A key id as minisign prints it, the id's bytes read as a little-endian number, always in 16
// hexadecimal digits (minisign drops leading zeros).
using KeyId = std::array<uint8_t, 8>;
std::string keyIdText(const KeyId& id);

struct PublicKey {
  KeyId id{};
  std::array<uint8_t, 32> key{};
  std::string line;  // the Base64 line it was read from
};

// The key of a Base64 line (blanks around it ignored); nothing for any other text.
std::optional<PublicKey> parsePublicKey(const std::string& line);
// The key of a minisign.pub text: an optional "untrusted comment:" line, then the key line, then
// nothing but blank lines.
std::optional<PublicKey> parsePublicKeyFile(const std::string& text);

// A minisign.pub is two short lines; a file much longer than this is not one.
inline constexpr size_t kMaxKeyFile = 4096;

// The configured key: the setting PUBLIC_KEY (a key line) or PUBLIC_KEY_FILE (a minisign.pub).
struct KeySetting {
  enum class State { None, Accepted, Refused };
  State state = State::None;
  PublicKey key;
  std::string refusal;  // why a key was refused, for the log
};
// Reads the file that PUBLIC_KEY_FILE names into text: false when it cannot be read as a regular
// file of at most kMaxKeyFile bytes. The component and a host each read files their own way.
using KeyFileReader = bool (*)(const std::string& path, std::string& text);
// The key of the two settings: none when both are empty, refused when both are given or the one
// given holds no key.
KeySetting readKeySetting(const std::string& keyLine, const std::string& keyFile, KeyFileReader readKeyFile);

}  // namespace ondravel::hostkit

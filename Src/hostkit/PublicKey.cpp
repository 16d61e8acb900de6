/*
 * Turns the two key settings into one accepted key or a refusal with its reason. readKeySetting
 * decides which setting counts and reaches the file only through the caller's function. A file's
 * text is reduced by parsePublicKeyFile to its single key line, so both ways end in
 * parsePublicKey, where the Base64 is decoded and split.
 */
#include "hostkit/PublicKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hostkit/Base64.h"

namespace ondravel::hostkit {

namespace {
// Algorithm, key id and key, in that order: 42 bytes, which Base64 writes as 56 characters without
// padding.
constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr char kAlgorithm[] = "Ed";
constexpr const char* kUntrustedPrefix = "untrusted comment:";

std::string trimmed(const std::string& text) {
  const char* const blanks = " \t\r\n";
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The key of the one setting given; the refusal names it when it holds none.
std::optional<PublicKey> keyOfSetting(const std::string& line, const std::string& keyFile, KeyFileReader readKeyFile,
                                      std::string& refusal) {
  if (!line.empty()) {
    std::optional<PublicKey> key = parsePublicKey(line);
    if (!key) refusal = "PUBLIC_KEY n'est pas une clé publique minisign";
    return key;
  }
  std::string text;
  if (!readKeyFile(keyFile, text)) {
    refusal = "PUBLIC_KEY_FILE illisible ou trop grand";
    return std::nullopt;
  }
  std::optional<PublicKey> key = parsePublicKeyFile(text);
  if (!key) refusal = "PUBLIC_KEY_FILE n'est pas un fichier minisign.pub";
  return key;
}
}  // namespace

std::string keyIdText(const KeyId& id) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // From the last byte to the first, high half first: an id whose bytes are 01 followed by seven
  // 00 gives 0000000000000001.
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kDigits[*byte >> 4];
    text += kDigits[*byte & 0x0F];
  }
  return text;
}

std::optional<PublicKey> parsePublicKey(const std::string& line) {
  const std::string text = trimmed(line);
  std::vector<uint8_t> bytes;
  // The decode comes first: memcmp and the fixed offsets 2 and 10 below rely on all 42 bytes being
  // there.
  if (!decodeBase64(text, kKeyBytes, bytes) || std::memcmp(bytes.data(), kAlgorithm, 2) != 0) return std::nullopt;
  PublicKey key;
  std::copy(bytes.begin() + 2, bytes.begin() + 10, key.id.begin());
  std::copy(bytes.begin() + 10, bytes.end(), key.key.begin());
  key.line = text;
  return key;
}

std::optional<PublicKey> parsePublicKeyFile(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin <= text.size()) {
    // A last line without a line end gives npos, which min turns into the text's size; begin then
    // passes the size and the loop ends.
    const size_t end = std::min(text.find('\n', begin), text.size());
    const std::string line = trimmed(text.substr(begin, end - begin));
    if (!line.empty()) lines.push_back(line);
    begin = end + 1;
  }
  // Only the first line that is not blank may be the comment; a second one leaves two lines, and
  // the text is refused.
  if (!lines.empty() && lines.front().compare(0, std::strlen(kUntrustedPrefix), kUntrustedPrefix) == 0)
    lines.erase(lines.begin());
  if (lines.size() != 1) return std::nullopt;
  return parsePublicKey(lines.front());
}

KeySetting readKeySetting(const std::string& keyLine, const std::string& keyFile, KeyFileReader readKeyFile) {
  KeySetting setting;
  const std::string line = trimmed(keyLine);
  if (line.empty() && keyFile.empty()) return setting;
  // Set ahead of the checks, so that each early return below is a refusal.
  setting.state = KeySetting::State::Refused;
  if (!line.empty() && !keyFile.empty()) {
    setting.refusal = "PUBLIC_KEY et PUBLIC_KEY_FILE sont donnés tous les deux";
    return setting;
  }
  const std::optional<PublicKey> key = keyOfSetting(line, keyFile, readKeyFile, setting.refusal);
  if (!key) return setting;
  setting.state = KeySetting::State::Accepted;
  setting.key = *key;
  return setting;
}

}  // namespace ondravel::hostkit

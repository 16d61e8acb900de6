/*
 * Reads the configured key through the host kit, handing it a file reader bounded by kMaxKeyFile,
 * and accepts the key only if libsodium starts.
 */
#include "signature/PublicKey.h"

#include "signature/BoundedText.h"
#include "signature/Sodium.h"

namespace signature {

namespace {
bool readKeyFile(const std::string& path, std::string& text) {
  return readBoundedText(path, ondravel::hostkit::kMaxKeyFile, text) == TextRead::Read;
}
}  // namespace

KeySetting readKeySetting(const std::string& keyLine, const std::string& keyFile) {
  KeySetting setting = ondravel::hostkit::readKeySetting(keyLine, keyFile, readKeyFile);
  if (setting.state == KeySetting::State::Accepted && !startSodium()) {
    // Rebuilt whole, so nothing of the accepted setting stays beside the refusal.
    setting = KeySetting{KeySetting::State::Refused, {}, ""};
    setting.refusal = "la bibliothèque de vérification ne peut démarrer";
  }
  return setting;
}

}  // namespace signature

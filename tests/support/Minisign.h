#pragma once
// Keys and signatures made by the real minisign program, in a temporary directory: a key pair
// without password (minisign -G -W), and the signature of a file in the prehashed form or the
// legacy one, with a chosen trusted comment.
#include <string>

#include "support/TempDir.h"

namespace testsupport {

class MinisignKey {
 public:
  static bool available();

  // A new key pair in a directory of its own; throws when minisign fails.
  MinisignKey();
  // The Base64 line of the public key, for [Security] PUBLIC_KEY.
  const std::string& publicKeyLine() const { return m_publicLine; }
  // The minisign.pub file, for [Security] PUBLIC_KEY_FILE.
  std::string publicKeyFile() const { return m_dir.sub("minisign.pub"); }
  std::string secretKeyFile() const { return m_dir.sub("minisign.key"); }
  // The signature text of the file at path; throws when minisign fails.
  std::string sign(const std::string& path, const std::string& trustedComment, bool legacy = false) const;

 private:
  TempDir m_dir;
  std::string m_publicLine;
};

}  // namespace testsupport

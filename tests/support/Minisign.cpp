/*
 * Runs the minisign program through the shell. The constructor makes the key pair that sign()
 * later uses, and a command that exits with an error becomes an exception.
 */
#include "support/Minisign.h"

#include <stdexcept>

namespace testsupport {

bool MinisignKey::available() { return run("command -v minisign > /dev/null") == 0; }

MinisignKey::MinisignKey() {
  if (run("minisign -G -W -p " + shellQuote(publicKeyFile()) + " -s " + shellQuote(secretKeyFile()) + " > /dev/null") !=
      0)
    throw std::runtime_error("minisign -G failed");
  const std::string text = readFile(publicKeyFile());
  // The first line of the file is a comment and the key is on the second; without a newline, npos
  // + 1 wraps to 0.
  const size_t second = text.find('\n') + 1;
  m_publicLine = text.substr(second, text.find('\n', second) - second);
}

std::string MinisignKey::sign(const std::string& path, const std::string& trustedComment, bool legacy) const {
  // Counted across all keys, so signing the same file twice writes two signature files.
  static int counter = 0;
  const std::string signature = m_dir.sub("signature" + std::to_string(++counter) + ".minisig");
  const std::string command = std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                              shellQuote(secretKeyFile()) + " -m " + shellQuote(path) + " -x " + shellQuote(signature) +
                              " -t " + shellQuote(trustedComment) + " < /dev/null > /dev/null";
  if (run(command) != 0) throw std::runtime_error("minisign -S failed");
  return readFile(signature);
}

}  // namespace testsupport

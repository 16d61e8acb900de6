#include "signature/MinisignSignature.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hostkit/Base64.h"

namespace signature {

namespace {
constexpr char kUntrustedPrefix[] = "untrusted comment: ";
constexpr char kTrustedPrefix[] = "trusted comment: ";
constexpr size_t kSignatureBytes = 2 + 8 + 64;
constexpr size_t kGlobalBytes = 64;

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The lines of the text, their line ends removed; false when a blank line is followed by text.
bool splitLines(const std::string& text, std::vector<std::string>& lines) {
  size_t begin = 0;
  bool blankSeen = false;
  while (begin < text.size()) {
    // A last line without LF ends at the text's size; begin then passes the size and the loop
    // stops.
    const size_t end = std::min(text.find('\n', begin), text.size());
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    begin = end + 1;
    const bool blank = line.find_first_not_of(" \t") == std::string::npos;
    if (blank) {
      blankSeen = true;
      continue;
    }
    // Text after a blank line is refused, so a blank line at the top fails as well.
    if (blankSeen) return false;
    lines.push_back(std::move(line));
  }
  return true;
}

bool readSignatureLine(const std::string& line, MinisignSignature& signature) {
  std::vector<uint8_t> bytes;
  if (!ondravel::hostkit::decodeBase64(line, kSignatureBytes, bytes) || bytes[0] != 'E') return false;
  if (bytes[1] != 'D' && bytes[1] != 'd') return false;
  signature.prehashed = bytes[1] == 'D';
  // Of the 74 bytes, 0 and 1 name the algorithm, 2 to 9 are the key id and 10 to 73 the signature.
  std::copy(bytes.begin() + 2, bytes.begin() + 10, signature.keyId.begin());
  std::copy(bytes.begin() + 10, bytes.end(), signature.signature.begin());
  return true;
}
}  // namespace

std::optional<MinisignSignature> parseSignature(const std::string& text) {
  if (text.size() > MinisignSignature::kMaxText) return std::nullopt;
  std::vector<std::string> lines;
  if (!splitLines(text, lines) || lines.size() != 4) return std::nullopt;
  if (!startsWith(lines[0], kUntrustedPrefix) || !startsWith(lines[2], kTrustedPrefix)) return std::nullopt;
  // The limit counts the prefix: 17 bytes of "trusted comment: " leave at most 1007 for its text.
  if (lines[0].size() > MinisignSignature::kMaxCommentLine || lines[2].size() > MinisignSignature::kMaxCommentLine)
    return std::nullopt;
  MinisignSignature signature;
  if (!readSignatureLine(lines[1], signature)) return std::nullopt;
  std::vector<uint8_t> global;
  if (!ondravel::hostkit::decodeBase64(lines[3], kGlobalBytes, global)) return std::nullopt;
  // globalSignature holds 64 bytes, so this copy relies on decodeBase64 having given exactly
  // kGlobalBytes.
  std::copy(global.begin(), global.end(), signature.globalSignature.begin());
  signature.trustedComment = lines[2].substr(std::strlen(kTrustedPrefix));
  return signature;
}

}  // namespace signature

// signature::parseSignature, then the checks of verifyPackage under a fixed key, on any text: a
// signature that is parsed again from the same text gives the same fields, and no text that the
// key did not sign is accepted.
#include <string>

#include "FuzzSupport.h"
#include "signature/MinisignSignature.h"
#include "signature/PackageVerifier.h"

using fuzzsupport::check;

namespace {
// A key no input can have signed with: its private half does not exist.
constexpr const char* kKeyLine = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto signature = signature::parseSignature(text);
  if (signature) {
    check(text.size() <= signature::MinisignSignature::kMaxText, "a signature longer than the bound was read");
    check(signature->trustedComment.find('\n') == std::string::npos, "a trusted comment runs over its line");
    const auto again = signature::parseSignature(text);
    check(again && again->signature == signature->signature && again->keyId == signature->keyId,
          "the same text reads twice differently");
  }
  static const std::string directory = fuzzsupport::freshDirectory("minisign");
  fuzzsupport::writeFile(directory + "/package", "package");
  fuzzsupport::writeFile(directory + "/package.minisig", text);
  const auto key = signature::parsePublicKey(kKeyLine);
  check(key.has_value(), "the fixed key does not read");
  const signature::Verdict verdict =
      signature::verifyPackage(directory + "/package", directory + "/package.minisig", *key, {"App", "1.1", "1.0"});
  check(!verdict.verified, "a signature the key never made was accepted");
  check(signature || verdict.refusal == code::kSignatureMissing || verdict.refusal == code::kSignatureMalformed,
        "an unreadable signature was refused for another reason than its form");
  return 0;
}

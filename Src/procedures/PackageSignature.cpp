#include "procedures/PackageSignature.h"

#include <optional>

#include "base/CErreur.h"
#include "base/Log.h"
#include "fs/DirectoryTree.h"
#include "platform/FileSystem.h"
#include "signature/BoundedText.h"
#include "signature/MinisignSignature.h"
#include "signature/PackageVerifier.h"

namespace packagesignature {

namespace {
constexpr const char* kOperation = "CDownloadProc::verifySignature";
constexpr const char* kSuffix = ".minisig";

// Accepted at initialisation: reading it again cannot fail.
std::optional<signature::PublicKey> configuredKey(const Settings& settings) {
  return signature::parsePublicKey(settings.publicKey);
}

signature::Expectation expectation(const Settings& settings, const CMajElement* element,
                                   const std::string& predecessor) {
  return {settings.applicationName, element->getName(), predecessor};
}

Outcome refuse(const std::string& packagePath, const CMajElement* element, int32_t primary, code::Signature refusal,
               const std::string& reason) {
  OND_LOG_ERROR_REPORT(kOperation, "Version " + logmsg::escaped(element->getName()) + " refusée, paquet non vérifié (" +
                                       std::to_string(refusal) + ") : " + logmsg::escaped(reason));
  if (pathExists(packagePath)) removeZoneFile(packagePath);
  removeBeside(packagePath);
  const Outcome failure = Outcome::failure(primary, refusal);
  CErreur::getInstance()->publish(failure);
  return failure;
}

Outcome published(const signature::Verdict& verdict, const std::string& packagePath, const CMajElement* element,
                  int32_t primary) {
  if (!verdict.verified) return refuse(packagePath, element, primary, verdict.refusal, verdict.reason);
  return Outcome::success();
}
}  // namespace

bool enabled(const Settings& settings) { return !settings.publicKey.empty(); }

std::string pathBeside(const std::string& packagePath) { return packagePath + kSuffix; }

Outcome refuseMissing(const std::string& packagePath, const CMajElement* element, int32_t primary) {
  return refuse(packagePath, element, primary, code::kSignatureMissing, "la signature n'a pu être obtenue");
}

Outcome refuseTooLong(const std::string& packagePath, const CMajElement* element, int32_t primary) {
  return refuse(packagePath, element, primary, code::kSignatureMalformed, "signature trop longue");
}

Outcome checkAhead(const Settings& settings, const std::string& packagePath, const CMajElement* element,
                   const std::string& predecessor, int32_t primary) {
  const std::optional<signature::PublicKey> key = configuredKey(settings);
  if (!key) return Outcome::success();
  return published(
      signature::checkSignature(pathBeside(packagePath), *key, expectation(settings, element, predecessor)),
      packagePath, element, primary);
}

Outcome verify(const Settings& settings, const std::string& packagePath, const CMajElement* element,
               const std::string& predecessor, int32_t primary, const signature::Blake2bDigest* prehash) {
  const std::optional<signature::PublicKey> key = configuredKey(settings);
  if (!key) return Outcome::success();
  const signature::Verdict verdict = signature::verifyPackage(packagePath, pathBeside(packagePath), *key,
                                                              expectation(settings, element, predecessor), prehash);
  if (verdict.verified) OND_LOG_INFO(kOperation, "Paquet vérifié : " + logmsg::escaped(verdict.trustedComment));
  return published(verdict, packagePath, element, primary);
}

Outcome copyLocal(const std::string& sourcePackage, const std::string& storedPackage, const CMajElement* element,
                  int32_t primary) {
  const std::string stored = pathBeside(storedPackage);
  std::string text;
  switch (signature::readBoundedText(pathBeside(sourcePackage), signature::MinisignSignature::kMaxText, text)) {
    case signature::TextRead::TooLarge: return refuseTooLong(storedPackage, element, primary);
    case signature::TextRead::Absent:
      if (pathExists(stored)) removeFile(stored);
      break;
    case signature::TextRead::Read:
      if (!platform::writeFileAtomically(stored, text) && pathExists(stored)) removeFile(stored);
      break;
  }
  return Outcome::success();
}

void removeBeside(const std::string& packagePath) {
  if (pathExists(pathBeside(packagePath))) removeZoneFile(pathBeside(packagePath));
}

bool moveAlong(const std::string& packagePath, const std::string& storedPackage) {
  const std::string signaturePath = pathBeside(packagePath);
  if (!pathExists(signaturePath)) return true;
  // Any non-zero result of the move counts as success.
  return moveFileReplacing(signaturePath, pathBeside(storedPackage)) != 0;
}

}  // namespace packagesignature

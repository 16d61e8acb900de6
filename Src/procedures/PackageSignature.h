#pragma once
// The publisher's signature of a version's package, when the settings name a public key:
// where it sits (beside the package, its name + ".minisig", in the working directory, the store
// or the local source), and the checks that refuse the version. A refusal is logged in one line,
// deletes the package and its signature, and is published as (primary, the signature code of
// hostkit/Codes.h).
#include <cstdint>
#include <string>

#include "base/CMajElement.h"
#include "base/Outcome.h"
#include "procedures/ProcedureSettings.h"
#include "signature/Blake2b.h"

namespace packagesignature {

using ondravel::procedures::Settings;

// True when packages are verified ([Security] PUBLIC_KEY or PUBLIC_KEY_FILE). The checks below
// take the key and the application name a trusted comment must hold from the settings.
bool enabled(const Settings& settings);
std::string pathBeside(const std::string& packagePath);
// The version is refused for want of a signature (the agent's request failed): its signature
// file, whatever the request left, deleted.
Outcome refuseMissing(const std::string& packagePath, const CMajElement* element, int32_t primary);
// The version is refused for a signature longer than one can be (kSignatureMalformed): its
// signature file, whatever the request left, deleted.
Outcome refuseTooLong(const std::string& packagePath, const CMajElement* element, int32_t primary);
// Before the package is there: the signature beside packagePath, all but the package checked.
Outcome checkAhead(const Settings& settings, const std::string& packagePath, const CMajElement* element,
                   const std::string& predecessor, int32_t primary);
// The package at packagePath against the signature beside it. Success without a key. prehash,
// when given, is the package's BLAKE2b-512 computed as it arrived (signature::verifyPackage).
Outcome verify(const Settings& settings, const std::string& packagePath, const CMajElement* element,
               const std::string& predecessor, int32_t primary, const signature::Blake2bDigest* prehash = nullptr);
// The local source's signature of a package (sourcePackage + ".minisig"), copied beside the stored
// one; without one there, none is left beside it. Refused (kSignatureMalformed) when it is longer
// than a signature can be.
Outcome copyLocal(const std::string& sourcePackage, const std::string& storedPackage, const CMajElement* element,
                  int32_t primary);
// The signature beside a package that is deleted goes with it.
void removeBeside(const std::string& packagePath);
// The signature follows its package into the store; true also when there is none.
bool moveAlong(const std::string& packagePath, const std::string& storedPackage);

}  // namespace packagesignature

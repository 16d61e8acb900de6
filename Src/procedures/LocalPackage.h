#pragma once
// A version's package in the local source (LOCAL_DIR): copied into the store as a part is
// fetched from the server, then verified there. Its lines keep the operation name
// "CDownloadProc::getFileListToDownload".
#include <string>

#include "base/CMajElement.h"
#include "base/DownloadRun.h"
#include "base/Outcome.h"
#include "procedures/ProcedureSettings.h"

namespace ondravel::procedures {

struct LocalPackage {
  std::string source;  // LOCAL_DIR + the package name
  std::string stored;  // its place in the store, with no separator added after one
};

/// Where the version's package is in the local source and goes in the store.
LocalPackage localPackage(const Settings& settings, const CMajElement* element);
/// Copies the package into the store, progress 0 to 70 on the element; the run's stop request
/// cancels the copy (the partial copy removed). Refused, logged, before anything is copied: a
/// package that would leave less than platform::kReservedBytes free in the store, one that leads
/// out of the local directory. The copy is left writable. False, logged, when not copied.
bool copyIntoStore(const LocalPackage& package, const std::string& localDirectory, CMajElement* element,
                   const ondravel::base::DownloadRun& run);
/// With a public key: the package's signature copied beside the stored package, then both
/// verified with predecessor as the version it may name (procedures/PackageSignature.h). Success
/// without a key.
Outcome verifyInStore(const Settings& settings, const LocalPackage& package, const CMajElement* element,
                      const std::string& predecessor);

}  // namespace ondravel::procedures

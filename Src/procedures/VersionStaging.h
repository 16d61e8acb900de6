#pragma once
// The staging of a version whose package is in the working directory or the store: the package
// moved into MajListe, unpacked into the scratch zone MajDecomp and placed in the target
// directory, directly or through the file-manager library, then the flag file written. Its lines
// keep the operation name "CDownloadProc::extractVersion", under which every step of a staging
// has always been logged.
#include <string>

#include "base/CMajElement.h"
#include "procedures/IndexCheck.h"
#include "procedures/ProcedureSettings.h"
#include "procedures/StagedTree.h"

namespace ondravel::procedures {

class VersionStaging {
 public:
  // Stages by the settings and the run's release index, which must outlive the staging; each
  // version is unpacked by an unpacker made with them (Settings::unpackSettings). A version the
  // index names is placed by the form of its package (StagedTree): a whole tree leaves nothing of
  // the versions before it in the target, changes remove what they remove.
  VersionStaging(const Settings& settings, const IndexCheck& index);

  /// Moves a fetched package into MajListe (a stored one is there already), unpacks it into the
  /// scratch zone and stages it in the target directory, then writes the flag file. The scratch
  /// zone is removed whatever happened; a package that fails to unpack or to be staged is deleted
  /// from the store (the next run downloads the version again), except when only the move into
  /// the target directory failed: it then stays, saved, for the next run. True on success. Writes
  /// no state key and no code.
  bool extractVersion(CMajElement* element);
  /// The package's place in the store, a separator between every two parts, as the unpackers get
  /// it and log it.
  std::string storedPackagePath(const CMajElement* element) const;

 private:
  // How a staging ended. Only a failed move into the target directory keeps the package in the
  // store: it unpacked (and was verified), so the next run stages it again without a download.
  enum class Staging { Staged, NotMoved, Failed };
  // The package in the store and unpacked into scratch; false, logged, the package dropped when
  // it did not unpack.
  bool unpack(CMajElement* element, const std::string& stored, const std::string& scratch);
  Staging stageVersion(CMajElement* element, const std::string& scratch);
  // Whether the target's file system takes the unpacked tree and keeps platform::kReservedBytes
  // free; logged, naming the target, when it does not.
  bool targetHasRoom(const std::string& scratch) const;
  // The unpacked tree moved into the target, by the form the index gives it when it names the version.
  Staging placeTree(const CMajElement* element, const std::string& scratch);
  bool stageThroughFileManager(CMajElement* element, const std::string& scratch);
  static bool cleanScratch(const std::string& scratch);
  static void dropStoredPackage(const std::string& stored);
  static void keepStoredPackage(const std::string& stored);

  const Settings& m_settings;
  const IndexCheck& m_index;
  StagedTree m_staged;
};

}  // namespace ondravel::procedures

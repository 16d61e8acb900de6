#pragma once
// The zones an initialisation prepares: the working directory (EXTRACT, Zone1), its package store
// (MajListe, Zone2) and the target directory (CIBLE, Zone4), which every run empties.
#include <string>

namespace ondravel::manager {

struct ZoneSettings {
  std::string extract;
  std::string cible;
  // The local source (LOCAL_DIR), a directory the target may neither be nor hold; empty when the
  // server is the source.
  std::string localSource;
  std::string flagFile;
};

// Checks the zones (ZoneSafety.h: the paths, then whether CIBLE is the component's own), then
// creates the missing ones and marks CIBLE (config/TargetMark.h); nothing is created when they are
// refused. True when the zones exist and CIBLE carries its mark; each refusal and failure is logged
// under CGestionMaj::setDirectories, naming the zone's path and the system's reason.
bool prepareZones(const ZoneSettings& zones);

}  // namespace ondravel::manager

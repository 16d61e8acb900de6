/*
 * Words the notice that C_Logger's constructor hands to the platform layer: one line per leftover,
 * its level chosen by removal.
 */
#include "base/LeftoverLog.h"

#include "base/Log.h"

namespace leftoverlog {

namespace {
constexpr const char* kOperation = "ZoneFile::open";

const char* nameOf(platform::Leftover kind) {
  switch (kind) {
    case platform::Leftover::Link: return "lien symbolique";
    case platform::Leftover::Fifo: return "FIFO";
    case platform::Leftover::Socket: return "socket";
    case platform::Leftover::Directory: return "répertoire";
    case platform::Leftover::Device: return "périphérique";
  }
  // Reached only by a value no case lists, worded like a device.
  return "périphérique";
}
}  // namespace

void logLeftover(const std::string& path, platform::Leftover kind, bool removed) {
  // Shared by both outcomes, which differ only in level and ending.
  const std::string what = "'" + logmsg::escaped(path) + "' n'est pas un fichier ordinaire (" + nameOf(kind) + ")";
  if (removed) {
    OND_LOG_WARN(kOperation, what + " : supprimé");
  } else {
    OND_LOG_ERROR_REPORT(kOperation, "Erreur " + what + " : à supprimer");
  }
}

}  // namespace leftoverlog

/*
 * Decides whether a run may use its two zones by comparing resolved paths with each other and with
 * a list of directories to keep. processDirectories builds that list from the running process,
 * keptDirectories adds the configured local source, and refusal walks it and returns the first
 * reason found. Nothing is remembered between calls.
 */
#include "manager/ZoneSafety.h"

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/RealPath.h"

namespace zonesafety {

namespace {

// The directory of a file given by its absolute path.
std::string directoryOf(const std::string& file) {
  // "/opt/app/x.so" gives "/opt/app" and "/x.so" gives "/"; a name without a slash gives an empty
  // string, which processDirectories leaves out.
  const std::string::size_type slash = file.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string shown(const std::string& path) { return "'" + logmsg::escaped(path) + "'"; }

}  // namespace

std::vector<KeptDirectory> processDirectories() {
  std::vector<KeptDirectory> kept;
  std::string current;
  // Order matters for the message: when two entries resolve to the same directory, refusal names
  // the earlier one.
  if (platform::getCurrentDirectory(current)) kept.push_back({"le répertoire courant", current});
  const std::string component = directoryOf(platform::modulePath(reinterpret_cast<const void*>(&processDirectories)));
  if (!component.empty()) kept.push_back({"le répertoire du composant", component});
  const std::string host = directoryOf(platform::executablePath());
  if (!host.empty()) kept.push_back({"le répertoire du programme hôte", host});
  return kept;
}

std::vector<KeptDirectory> keptDirectories(const std::string& localSource) {
  std::vector<KeptDirectory> kept = processDirectories();
  if (!localSource.empty()) kept.push_back({"le répertoire source local (LOCAL_DIR)", localSource});
  return kept;
}

std::string refusal(const std::string& extract, const std::string& cible, const std::vector<KeptDirectory>& kept) {
  if (cible.empty()) return "CIBLE est vide";
  if (extract.empty()) return "EXTRACT est vide";
  const std::string target = platform::resolvedPath(cible);
  const std::string work = platform::resolvedPath(extract);
  // Tested before the comparisons below, where two unresolved, empty paths would pass for the same
  // directory.
  if (target.empty() || work.empty()) return "le répertoire courant est illisible";
  if (target == "/") return "CIBLE " + shown(cible) + " est la racine du système de fichiers";
  if (target == work) return "CIBLE et EXTRACT désignent le même répertoire " + shown(target);
  // Only this direction is refused: with EXTRACT /a/work, CIBLE /a is rejected, but CIBLE
  // /a/work/out passes this test.
  if (platform::isSameOrAncestor(target, work)) return "CIBLE " + shown(target) + " contient EXTRACT " + shown(work);
  // The working directory loses only its own plain files: it may hold a kept directory, not be one.
  if (work == "/") return "EXTRACT " + shown(extract) + " est la racine du système de fichiers";
  for (const KeptDirectory& directory : kept) {
    const std::string resolved = platform::resolvedPath(directory.path);
    if (platform::isSameOrAncestor(target, resolved))
      return "CIBLE " + shown(target) + " est ou contient " + directory.name + " " + shown(resolved);
    if (work == resolved) return "EXTRACT " + shown(work) + " est " + directory.name;
  }
  return std::string();
}

}  // namespace zonesafety

/*
 * Decides whether the working directory and the target may be used, before anything is created or
 * emptied. Each check returns the reason as text, and an empty string means accepted. refusal
 * judges the paths against each other, the home directory and the kept directories that
 * keptDirectories collects; ownershipRefusal then looks at what the target holds.
 */
#include "manager/ZoneSafety.h"

#include "base/Log.h"
#include "config/TargetMark.h"
#include "hostkit/WorkingZones.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/RealPath.h"
#include "platform/UserHome.h"

namespace zonesafety {

namespace {

// The directory of a file given by its absolute path.
std::string directoryOf(const std::string& file) {
  // "/opt/app/host" gives "/opt/app" and "/host" gives "/"; a name without a slash gives an empty
  // string, which the callers leave out of their list.
  const std::string::size_type slash = file.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string shown(const std::string& path) { return "'" + logmsg::escaped(path) + "'"; }

// A path that a shell would have started from the home directory, which no system call does.
std::string tildeRefusal(const char* name, const std::string& path) {
  // Only the first character counts: "~/maj" and "~name/maj" are refused, "/data/~maj" is not.
  if (path.empty() || path[0] != '~') return std::string();
  return std::string(name) + " " + shown(path) +
         " commence par '~', que le composant ne remplace pas par le répertoire personnel : donnez le chemin complet";
}

std::string firstTildeRefusal(const std::string& extract, const std::string& cible,
                              const std::vector<KeptDirectory>& kept) {
  std::string refused = tildeRefusal("EXTRACT", extract);
  if (refused.empty()) refused = tildeRefusal("CIBLE", cible);
  for (auto directory = kept.begin(); refused.empty() && directory != kept.end(); ++directory)
    refused = tildeRefusal(directory->name, directory->path);
  return refused;
}

// The home directory holds the user's files at every depth: like the root, neither zone may hold it.
std::string homeRefusal(const std::string& target, const std::string& work) {
  const std::string home = platform::resolvedPath(platform::homeDirectory());
  // Without a known home directory this check is skipped, not failed.
  if (home.empty()) return std::string();
  const char* const kHome = " est ou contient le répertoire personnel de l'utilisateur ";
  if (platform::isSameOrAncestor(target, home)) return "CIBLE " + shown(target) + kHome + shown(home);
  if (platform::isSameOrAncestor(work, home)) return "EXTRACT " + shown(work) + kHome + shown(home);
  return std::string();
}

}  // namespace

std::vector<KeptDirectory> processDirectories() {
  std::vector<KeptDirectory> kept;
  std::string current;
  if (platform::getCurrentDirectory(current)) kept.push_back({"le répertoire courant", current});
  // The address of a function of this code tells which loaded module contains it, be it a shared
  // library or the host program.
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
  // Tested on the paths as given, because resolving would turn a leading '~' into an ordinary name
  // below the current directory.
  const std::string tilde = firstTildeRefusal(extract, cible, kept);
  if (!tilde.empty()) return tilde;
  // Comparisons use resolved paths, so that two spellings of one directory are recognised as the
  // same.
  const std::string target = platform::resolvedPath(cible);
  const std::string work = platform::resolvedPath(extract);
  if (target.empty() || work.empty()) return "le répertoire courant est illisible";
  if (target == "/") return "CIBLE " + shown(cible) + " est la racine du système de fichiers";
  // Equality comes before the ancestor test, which would also match it but with a less exact
  // message.
  if (target == work) return "CIBLE et EXTRACT désignent le même répertoire " + shown(target);
  // Only this direction is refused: CIBLE "/data" with EXTRACT "/data/work" fails, since emptying
  // the target would take the working directory with it, while CIBLE "/data/work/dist" below
  // EXTRACT "/data/work" passes.
  if (platform::isSameOrAncestor(target, work)) return "CIBLE " + shown(target) + " contient EXTRACT " + shown(work);
  // The working directory loses only its own plain files: it may hold a kept directory, not be one.
  if (work == "/") return "EXTRACT " + shown(extract) + " est la racine du système de fichiers";
  const std::string home = homeRefusal(target, work);
  if (!home.empty()) return home;
  for (const KeptDirectory& directory : kept) {
    const std::string resolved = platform::resolvedPath(directory.path);
    if (platform::isSameOrAncestor(target, resolved))
      return "CIBLE " + shown(target) + " est ou contient " + directory.name + " " + shown(resolved);
    // With a local source "/srv/depot", EXTRACT "/srv" passes and EXTRACT "/srv/depot" is refused;
    // as CIBLE, both are refused.
    if (work == resolved) return "EXTRACT " + shown(work) + " est " + directory.name;
  }
  return std::string();
}

std::string ownershipRefusal(const std::string& cible, const std::string& flagFile) {
  // Refused only when both tests fail: a target with foreign entries is still accepted if the flag
  // file names it.
  if (!targetmark::holdsForeignEntries(cible) || targetmark::namedByFlagFile(cible, flagFile)) return std::string();
  return "CIBLE " + shown(cible) + " n'est pas vide et ne porte pas la marque " + kTargetMark +
         " du composant : ses fichiers seraient supprimés au début de chaque mise à jour ; videz-le ou choisissez un "
         "autre répertoire";
}

}  // namespace zonesafety

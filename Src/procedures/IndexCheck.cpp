/*
 * Obtains the source's release index, decides whether it may be used, and then holds downloaded
 * files and offered versions against it. refresh must run first: it drops the previous index,
 * reads the new one from the server or the local directory, and passes it to take, which sets
 * m_index once acceptance and the serial check have succeeded. The checks read m_index and let
 * everything pass while it is empty. Their refusals go through refuse, which logs, publishes and
 * returns one and the same outcome; isStale differs, as it only warns and answers yes or no.
 */
#include "procedures/IndexCheck.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"
#include "hostkit/WorkingZones.h"
#include "platform/AtomicSave.h"
#include "platform/Paths.h"
#include "procedures/Agents.h"
#include "releaseindex/IndexAcceptance.h"
#include "releaseindex/IndexAnswer.h"
#include "releaseindex/IndexChecks.h"
#include "signature/BoundedText.h"
#include "signature/PublicKey.h"

namespace ondravel::procedures {

namespace {
constexpr const char* kOperation = "IndexCheck";

using releaseindex::Refusal;

Refusal missing(std::string reason) { return Refusal{code::kIndexMissing, std::move(reason)}; }

// The server's IndexVersion answer, cut into index and signature; Absent when it sent none, or
// when a stop request gave the request up (stopped then true).
signature::TextRead serverIndex(AgentClient& client, const Settings& settings, releaseindex::IndexAnswer& answer,
                                bool& stopped) {
  // Without a working directory the answer would be written at the root of the file system.
  if (settings.extract.empty()) return signature::TextRead::Absent;
  // The answer goes through a temporary file in the working directory, which is removed below as
  // soon as it has been read.
  const std::string path = CInterConfiguration::generateFichierTemp(settings.extract, 0);
  // A server restarting or busy is waited for as for every agent, but a definitive answer (a 404
  // from a server published without an index) is taken at once: it answers every attempt alike.
  const CHttp::Transfer transfer =
      client.fetchInto(agents::kIndex, path, settings.version.c_str(), releaseindex::kMaxIndexAnswer, 1);
  // Set before any return that follows the transfer, because a stopped request also ends as Absent
  // and the caller can tell the two apart only by this flag.
  stopped = transfer.stopped;
  // Told apart from Absent so that refresh refuses an oversized answer instead of treating the
  // source as one without an index.
  if (transfer.tooLong) return signature::TextRead::TooLarge;
  std::string entity;
  const signature::TextRead read = transfer.received
                                       ? signature::readBoundedText(path, releaseindex::kMaxIndexAnswer, entity)
                                       : signature::TextRead::Absent;
  // Removed before the result of the read is looked at, so a failed read leaves no answer file
  // behind either.
  if (pathExists(path)) removeFile(path);
  if (read != signature::TextRead::Read) return read;
  std::optional<releaseindex::IndexAnswer> cut = releaseindex::splitIndexAnswer(entity);
  // An entity without the index's end line holds no index: a server that answers every agent alike.
  if (!cut) return signature::TextRead::Absent;
  answer = std::move(*cut);
  return signature::TextRead::Read;
}

signature::TextRead sourceIndex(AgentClient& client, const Settings& settings, releaseindex::IndexAnswer& answer,
                                bool& stopped) {
  // Only the server path can set stopped; for a local source it keeps the caller's false. The
  // local path is a plain concatenation, with no separator added between directory and list name.
  if (settings.internet) return serverIndex(client, settings, answer, stopped);
  return releaseindex::readLocalIndex(settings.localDirectory + settings.localListName, answer);
}

// The index in use, as accepted, kept for the hosts under a fixed name of the working directory
// (hostkit/WorkingZones.h); with none in use, no copy: a host would read another index's sizes.
void keepForHosts(const std::string& extract, const std::string& text) {
  if (extract.empty()) return;
  const std::string kept = platform::childPath(extract, kKeptIndex);
  // An empty text asks for removal, and a copy that was already absent counts as done. Otherwise
  // the copy is replaced atomically, so a host reading it meanwhile doesn't see half an index.
  const bool done =
      text.empty() ? !pathExists(kept) || removeZoneFile(kept) : platform::writeFileAtomically(kept, text);
  if (!done) OND_LOG_WARN(kOperation, "Copie de l'index pour les hôtes non tenue à jour : " + logmsg::escaped(kept));
}

releaseindex::Source sourceOf(const Settings& settings) {
  return settings.internet ? releaseindex::Source::Server : releaseindex::Source::Local;
}
}  // namespace

// The outcome pairs the caller's primary code with the refusal's own code. It is published and
// also returned, so callers can write return refuse(...) and must not publish it again.
Outcome IndexCheck::refuse(const Refusal& refusal, int32_t primary) {
  OND_LOG_ERROR_REPORT(kOperation, "Erreur index de publication refusé (" + std::to_string(refusal.code) +
                                       ") : " + logmsg::escaped(refusal.reason));
  const Outcome failure = Outcome::failure(primary, refusal.code);
  CErreur::getInstance()->publish(failure);
  return failure;
}

Outcome IndexCheck::verdict(const std::optional<Refusal>& refusal, int32_t primary) {
  return refusal ? refuse(*refusal, primary) : Outcome::success();
}

// Without a public key the missing index is accepted whatever requireIndex says. With a key,
// requireIndex decides between a refusal and a warning. In the accepted cases m_index stays empty,
// so the later checks all succeed.
Outcome IndexCheck::withoutIndex(const Settings& settings) {
  if (settings.publicKey.empty()) {
    OND_LOG_INFO(kOperation, "La source ne fournit pas d'index de publication : réponses non contrôlées");
    return Outcome::success();
  }
  if (settings.requireIndex) return refuse(missing("la source ne fournit pas d'index"), code::kVersionFailed);
  OND_LOG_WARN(kOperation,
               "La source ne fournit pas d'index de publication, accepté ([Security] REQUIRE_INDEX=0) : "
               "seuls les paquets sont vérifiés");
  return Outcome::success();
}

Outcome IndexCheck::refresh(AgentClient& client, const Settings& settings) {
  OND_LOG_ENTRY("IndexCheck::refresh");
  // The old index and the hosts' copy go before anything is asked for. Each early return below
  // then leaves no index in use, rather than one from an earlier refresh.
  m_index.reset();
  keepForHosts(settings.extract, "");
  releaseindex::IndexAnswer answer;
  bool stopped = false;
  const signature::TextRead read = sourceIndex(client, settings, answer, stopped);
  // Must come before the switch: a stopped request reads as Absent, and withoutIndex could turn
  // that into a success.
  if (stopped) return Connection::kStopped;
  switch (read) {
    case signature::TextRead::Absent: return withoutIndex(settings);
    case signature::TextRead::TooLarge:
      return refuse(missing("index ou signature au-delà de sa taille"), code::kVersionFailed);
    case signature::TextRead::Read: break;
  }
  return take(answer, settings);
}

// The order matters: acceptance, then the comparison with the recorded serial, then the recording,
// and only then m_index and the hosts' copy. A refusal on the way leaves the index unused and the
// record as it was.
Outcome IndexCheck::take(const releaseindex::IndexAnswer& answer, const Settings& settings) {
  const std::optional<signature::PublicKey> key = signature::parsePublicKey(settings.publicKey);
  const releaseindex::Acceptance acceptance =
      releaseindex::acceptIndex(answer, key ? &*key : nullptr, settings.applicationName, releaseindex::Clock::now());
  if (!acceptance.index) return refuse(acceptance.refusal, code::kVersionFailed);
  releaseindex::SerialStore store = releaseindex::SerialStore::load(settings.extract);
  if (store.state() == releaseindex::SerialStore::State::Damaged ||
      store.state() == releaseindex::SerialStore::State::Unreadable)
    OND_LOG_WARN(kOperation, "Relevé des numéros d'index inutilisable, remplacé : " + logmsg::escaped(store.path()));
  const releaseindex::Source source = sourceOf(settings);
  // Compared before it is recorded; the other way round, the index would be measured against
  // itself and an older one would go unnoticed.
  if (const std::optional<Refusal> older = store.check(source, *acceptance.index))
    return refuse(*older, code::kVersionFailed);
  // A serial that can't be saved does not stop this run: the index is used all the same, with a
  // warning.
  if (!store.record(source, *acceptance.index))
    OND_LOG_WARN(kOperation, "Numéro d'index non enregistré : " + logmsg::escaped(store.path()));
  m_index = *acceptance.index;
  keepForHosts(settings.extract, answer.index);
  if (!acceptance.verified)
    OND_LOG_INFO(kOperation, "Index de publication non vérifié (aucune clé publique) : ses empreintes seules servent");
  OND_LOG_INFO(kOperation,
               "Index de publication " + std::to_string(m_index->serial) + ", valable jusqu'à " + m_index->expires);
  return Outcome::success();
}

// An answer that can't be measured is refused with kIndexNotNamed, the code for bytes the index
// doesn't name. checkList does the same, whereas parts and packages use kIndexMismatch.
Outcome IndexCheck::checkAnswer(const std::string& version, const char* agent, const std::string& path,
                                int32_t primary) const {
  if (!m_index) return Outcome::success();
  const std::optional<releaseindex::Measure> measure = releaseindex::measureFile(path);
  if (!measure) return refuse(Refusal{code::kIndexNotNamed, "réponse illisible : " + path}, primary);
  return verdict(releaseindex::checkAnswer(*m_index, version, agent, *measure), primary);
}

Outcome IndexCheck::checkList(const std::string& path, int32_t primary) const {
  if (!m_index) return Outcome::success();
  const std::optional<releaseindex::Measure> measure = releaseindex::measureFile(path);
  if (!measure) return refuse(Refusal{code::kIndexNotNamed, "liste illisible : " + path}, primary);
  return verdict(releaseindex::checkList(*m_index, *measure), primary);
}

Outcome IndexCheck::partBound(const std::string& version, const std::string& line, std::optional<int64_t>& bound,
                              int32_t primary) const {
  // Cleared first, so that a bound left from an earlier part can't apply to this one. After a
  // success, an empty bound means no limit from the index; a part listed with 4096 bytes gives
  // 4096.
  bound.reset();
  if (!m_index) return Outcome::success();
  const releaseindex::Measure* part = releaseindex::findPart(*m_index, version, line);
  if (!part)
    return refuse(Refusal{code::kIndexNotNamed, "partie absente de l'index : " + line + " (version " + version + ")"},
                  primary);
  bound = static_cast<int64_t>(part->size);
  return Outcome::success();
}

// Doesn't look at m_index: it is for a caller that has already seen a transfer exceed the bound
// given by partBound.
Outcome IndexCheck::refuseLongPart(const std::string& line, int32_t primary) const {
  return refuse(Refusal{code::kIndexMismatch, "partie plus longue que l'index ne le dit : " + line}, primary);
}

// A measure taken during the transfer saves reading the file again. The result is empty only when
// none was given and the file could not be measured.
std::optional<releaseindex::Measure> IndexCheck::measured(const std::string& path,
                                                          const releaseindex::Measure* arrived) {
  return arrived ? *arrived : releaseindex::measureFile(path);
}

// When arrived is given, path serves only for the message of an unreadable part, which can't then
// occur; the verdict rests on the caller's measure, so it must belong to this very file.
Outcome IndexCheck::checkPart(const std::string& version, const std::string& line, const std::string& path,
                              int32_t primary, const releaseindex::Measure* arrived) const {
  if (!m_index) return Outcome::success();
  const std::optional<releaseindex::Measure> measure = measured(path, arrived);
  if (!measure) return refuse(Refusal{code::kIndexMismatch, "partie illisible : " + path}, primary);
  return verdict(releaseindex::checkPart(*m_index, version, line, *measure), primary);
}

Outcome IndexCheck::checkPackage(const std::string& version, const std::string& path, int32_t primary,
                                 const releaseindex::Measure* arrived) const {
  if (!m_index) return Outcome::success();
  const std::optional<releaseindex::Measure> measure = measured(path, arrived);
  if (!measure) return refuse(Refusal{code::kIndexMismatch, "paquet illisible : " + path}, primary);
  return verdict(releaseindex::checkPackage(*m_index, version, *measure), primary);
}

// Nothing is published here, because a stale package is no failure: the caller is merely told to
// fetch it again. It always measures the stored file, as there is no transfer to take a measure
// from.
bool IndexCheck::isStale(const std::string& version, const std::string& path) const {
  if (!m_index) return false;
  const std::optional<releaseindex::Measure> measure = releaseindex::measureFile(path);
  // An unreadable package is given a refusal of its own and so counts as stale, instead of being
  // kept unchecked.
  const std::optional<Refusal> other = measure
                                           ? releaseindex::checkPackage(*m_index, version, *measure)
                                           : std::optional<Refusal>(Refusal{code::kIndexMismatch, "paquet illisible"});
  if (!other) return false;
  OND_LOG_WARN(kOperation, "Paquet conservé de la version " + logmsg::escaped(version) +
                               " autre que celui de l'index, téléchargé à nouveau : " + logmsg::escaped(other->reason));
  return true;
}

// Both versions are looked up in the index, so the order is the one it states. Without an index no
// order is enforced here.
Outcome IndexCheck::checkComesAfter(const std::string& candidate, const std::string& current, int32_t primary) const {
  if (!m_index) return Outcome::success();
  return verdict(releaseindex::checkComesAfter(*m_index, candidate, current), primary);
}

Outcome IndexCheck::checkChannel(const std::string& candidate, const std::string& hostChannel, int32_t primary) const {
  if (!m_index) return Outcome::success();
  return verdict(releaseindex::checkChannel(*m_index, candidate, hostChannel), primary);
}

}  // namespace ondravel::procedures

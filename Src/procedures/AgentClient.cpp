#include "procedures/AgentClient.h"

#include <utility>

#include "base/CErreur.h"
#include "base/Log.h"
#include "base/Text.h"
#include "config/CInterConfiguration.h"
#include "fs/DirectoryTree.h"
#include "hostkit/UpdateSource.h"
#include "http/RequestText.h"
#include "procedures/Agents.h"
#include "procedures/LocalList.h"

namespace ondravel::procedures {

namespace {

constexpr Outcome kRefused = CHttp::kRefusedRequest;
constexpr Outcome kNotStored = Outcome::failure(code::kAnswerNotStored);

void publish(const Outcome& outcome) { CErreur::getInstance()->publish(outcome); }

}  // namespace

AgentClient::AgentClient(Settings settings, ondravel::http::HttpSettings httpSettings)
    : m_settings(std::move(settings)), m_client(std::move(httpSettings)) {}

CHttp::Transfer AgentClient::refused(const Outcome& outcome) {
  publish(outcome);
  return CHttp::Transfer{false, outcome};
}

CHttp::Transfer AgentClient::fetch(const char* agentTemplate, std::string& answerPath, const char* version) {
  // The step's lines carry the name it had when the transport asked the agents.
  static const char* const kOp = "CHttp::downloadFromURL";
  OND_LOG_ENTRY(kOp);
  // Without a working directory the answer would be written at the root of the file system.
  if (m_settings.extract.empty()) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur : EXTRACT vide, la réponse ne peut être enregistrée");
    return refused(kNotStored);
  }
  makeDirectoryPath(m_settings.extract);
  if (m_settings.localDirectory == kInternetSource) {
    answerPath = CInterConfiguration::generateFichierTemp(m_settings.extract, 0);
    return fetchInto(agentTemplate, answerPath, version, agents::kMaxAnswerBytes);
  }
  // A local list copied, or deliberately without a code a missing one, leaves the status record
  // as the caller left it.
  switch (copyLocalList(m_settings.localDirectory + m_settings.localListName, m_settings.extract,
                        agents::kMaxAnswerBytes, answerPath)) {
    case LocalListCopy::Copied: return CHttp::Transfer{true, Outcome::success(), false};
    case LocalListCopy::Absent: return CHttp::Transfer{false, kNotStored, false};
    case LocalListCopy::NotStored: break;
  }
  return refused(kNotStored);
}

CHttp::Transfer AgentClient::fetchInto(const char* agentTemplate, const std::string& destination, const char* version,
                                       int64_t maxEntity, int32_t attempts) {
  std::string url;
  if ((version && !keptOnServer(version, httptext::Below::QueryValue)) || !agentUrl(agentTemplate, version, url))
    return refused(kRefused);
  return m_client.downloadData({url, m_stopped}, {destination, maxEntity}, attempts);
}

// The line is refused for a control character before it is encoded, which would hide one.
Outcome AgentClient::fileUrlBelow(const std::string& base, const std::string& line, std::string& url) {
  if (!ondravel::http::withoutControlCharacters(line) || !keptBelow(base, line, httptext::Below::Path)) {
    publish(kRefused);
    return kRefused;
  }
  const std::string path = httptext::encodePath(line);
  url = (!path.empty() && path[0] == '/') ? base + path : base + "/" + path;
  return Outcome::success();
}

bool AgentClient::agentUrl(const char* agentTemplate, const char* version, std::string& url) const {
  std::string agent;
  if (!agents::generateURL(agentTemplate,
                           {m_settings.language, m_settings.application, m_settings.applicationPassword, str(version)},
                           agent))
    return false;
  // A server URL of at most 255 characters and an agent URL of at most 511 keep within 1023.
  // The channel's argument is a word (checked at initialisation), appended after the template's
  // last value so that a host on the default channel sends exactly the request it always has.
  agent += ondravel::hostkit::channelArgument(m_settings.channel);
  if (!ondravel::http::fitsIn(agent, httptext::kMaxAgentUrlLength, "URL de l'agent")) return false;
  url = m_settings.serverUrl + "/" + agent;
  return true;
}

// A file-list line or a version name comes from the server's answers: the server's account must
// never go with a request that they point elsewhere.
bool AgentClient::keptBelow(const std::string& base, const std::string& text, httptext::Below where) {
  if (httptext::staysOnServer(base, text, where)) return true;
  OND_LOG_ERROR_REPORT("CHttp::keptOnServer",
                       "Erreur URL hors du serveur configuré, requête non envoyée : " + logmsg::escaped(text));
  return false;
}

}  // namespace ondravel::procedures

#pragma once
// The server's agents as the procedures ask them, through the HTTP client of the run (CHttp), or
// in local mode from the list file of LOCAL_DIR. Made for a run from its settings, read once then;
// every request of the run goes through it (the parts too, through http()).
//
// The manager makes the client of a run from the configuration's values (manager/RunSettings.h).
//
// Agent URLs are the agent templates of procedures/Agents.h with their placeholders filled; they
// and the file URLs of a file list stay below the configured server. Outcomes beyond CHttp's:
//  (-10002, 10022) an agent URL beyond 511 characters, a version name or a file-list line that
//                 could take the request to another host than the configured server's
//                 (httptext::staysOnServer), or a file-list line with a control character: nothing
//                 is sent (CHttp::kRefusedRequest);
//  (-1, 0)        no working directory to write the answer in (EXTRACT empty), or a local list
//                 that cannot be stored.
#include <cstdint>
#include <string>
#include <utility>

#include "base/Outcome.h"
#include "hostkit/Channel.h"
#include "http/CHttp.h"
#include "http/HttpSettings.h"
#include "http/HttpText.h"
#include "platform/Readiness.h"

namespace ondravel::procedures {

class AgentClient {
 public:
  struct Settings {
    std::string serverUrl;            // URL_LANCEMENT: the agents are below it
    std::string language;             // LANGUE, the first value of an agent URL
    std::string application;          // NOM_APP, the second
    std::string applicationPassword;  // derived from NOM_APP (CPassword), the third
    std::string extract;              // EXTRACT: the working directory, where answers are written
    std::string localDirectory;       // LOCAL_DIR, kInternetSource for the server
    std::string localListName;        // the list file's name in LOCAL_DIR
    std::string channel =
        ondravel::hostkit::kDefaultChannel;  // CHANNEL: "&canal=NAME" ends the other channels' queries
  };

  AgentClient(Settings settings, ondravel::http::HttpSettings httpSettings);

  // Asks an agent: fills its template (agents::generateURL) and fetches the server URL + "/" + agent
  // into "inter0.tmp" of the working directory (CHttp::kAttempts attempts); in local mode copies
  // the local list file there instead, which publishes nothing unless the copy cannot be stored
  // (a local list file that is absent leaves the record as it was too). answerPath receives the
  // answer file's path.
  CHttp::Transfer fetch(const char* agentTemplate, std::string& answerPath, const char* version);
  // An agent of the server (never the local source), as fetch does, into destination with an
  // entity of at most maxEntity bytes, in that many attempts.
  CHttp::Transfer fetchInto(const char* agentTemplate, const std::string& destination, const char* version,
                            int64_t maxEntity, int32_t attempts = CHttp::kAttempts);
  // The URL of a file-list line: the server URL followed by the line as a path
  // (httptext::encodePath), with a "/" between unless the line begins with one. (-10002, 10022),
  // published and logged, when the line holds a control character or could take the request to
  // another host.
  Outcome fileUrlBelowServer(const std::string& line, std::string& url) {
    return fileUrlBelow(m_settings.serverUrl, line, url);
  }
  // The same below another base URL (a mirror's), the line held to stay below that base.
  Outcome fileUrlBelow(const std::string& base, const std::string& line, std::string& url);
  // URL_LANCEMENT, the base of the agents and the last source of the parts.
  const std::string& serverUrl() const { return m_settings.serverUrl; }
  // The run's HTTP client, for the requests that are no agent's (the parts of a file list).
  CHttp& http() { return m_client; }
  // Every later agent request is given up, waits included, once stopped says true (the run's stop
  // request): its transfer is then CHttp::Transfer::stopped.
  void stopWhen(platform::Interruption stopped) { m_stopped = std::move(stopped); }

 private:
  // The server URL + "/" + the agent's URL: the template filled with the language, the
  // application's name and password and the version (agents::generateURL); false, logged, when the
  // agent's URL would exceed its size.
  bool agentUrl(const char* agentTemplate, const char* version, std::string& url) const;
  // A text from the server's answers that could lead off the server is refused, logged.
  bool keptOnServer(const std::string& text, httptext::Below where) const {
    return keptBelow(m_settings.serverUrl, text, where);
  }
  static bool keptBelow(const std::string& base, const std::string& text, httptext::Below where);
  CHttp::Transfer refused(const Outcome& outcome);

  Settings m_settings;
  CHttp m_client;
  platform::Interruption m_stopped;
};

}  // namespace ondravel::procedures

#pragma once
// The component's HTTP/1.1 client: one connection per request, the answer's entity written to a
// file. The server procedures derive from it.
#include <cstdint>
#include <string>

class CErreur;

class CHttp {
 public:
  CHttp();
  virtual ~CHttp();
  CHttp(const CHttp&) = delete;
  CHttp& operator=(const CHttp&) = delete;

  // Fills the agent template, fetches serverUrl + "/" + agent into "inter0.tmp" of the working
  // directory (three attempts); in local mode copies the local list file there instead.
  // answerPath receives the answer file's path. 1 = the answer file was written.
  int32_t downloadFromURL(const char* agentTemplate, std::string& answerPath, const char* version);
  // One GET, direct or through the proxy; the entity goes to destination. 1 = received in full.
  int32_t downloadData(const std::string& url, const std::string& destination, int32_t lastAttempt);

 protected:
  CErreur* m_erreur;
};

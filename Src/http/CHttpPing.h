#pragma once
// Reachability probe: does a well-known web host answer "GET /" with 200 or 302? It decides
// whether a failed connection to the update server means that the server is down or that the
// machine has no Internet access. Only logs; never touches the status record, never writes a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/CInterConfiguration.h"
#include "http/Connection.h"
#include "http/TcpStage.h"

class CHttpPing {
 public:
  // Each answer's first receive takes at most bufferSize bytes (HTTP_BUFFER_SIZE).
  explicit CHttpPing(size_t bufferSize = CInterConfiguration::kDefaultHttpBufferSize) : m_bufferSize(bufferSize) {}
  virtual ~CHttpPing() = default;
  CHttpPing(const CHttpPing&) = delete;
  CHttpPing& operator=(const CHttpPing&) = delete;

  // The proxy is used when its host is not empty and its port not 0.
  void setProxy(const std::string& host, uint16_t port, const std::string& user, const std::string& password);
  // Up to attempts tries until one succeeds; the one before the last waits three times longer.
  bool ping(const std::string& host, int32_t attempts, uint32_t baseTimeoutMs);
  // One "GET /" to target ("[http://]host[:port]", port 80 when absent).
  bool downloadData(const std::string& target, bool longTimeout);
  // The verdict of the first receive's status line.
  bool Get(Connection& connection);
  // True when the bytes start with a status line (httptext::readStatusLine) of status 200 or 302;
  // anything else, a status line cut short included, is logged as no status.
  static bool getHttpHeaderCode(std::string_view bytes);

 private:
  bool buildRequest(const std::string& host, uint16_t port, std::string& request);
  // The probe's words for the events of the TCP stage's opening: only logged.
  static ondravel::http::TcpStage::Reporter reporter(bool longTimeout);

  size_t m_bufferSize;

  std::string m_proxyHost;
  uint16_t m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  bool m_useProxy = false;
  uint32_t m_baseTimeoutMs = 1000;
  uint32_t m_longTimeoutMs = 3000;
};

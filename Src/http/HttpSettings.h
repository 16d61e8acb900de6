#pragma once
// What the HTTP client of a run works with: the settings it reads once, when it is made, instead of
// reaching for the configuration at every attempt. Plain values, so that whoever makes a client
// (the manager for a run, a test for one request) gives them as it has them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "config/CInterConfiguration.h"
#include "http/RequestText.h"
#include "http/RetryPolicy.h"

namespace ondravel::http {

struct HttpSettings {
  // PROXY: "[http://]host[:port]", port 80 when absent; empty: requests go to the server directly.
  std::string proxy;
  // USER_PROXY and PSWD_PROXY, when both have a value (empty texts included).
  std::optional<Credentials> proxyAccount;
  // The server's account (NOM_NOTES and PSWD_NOTES), when both have a value.
  std::optional<Credentials> serverAccount;
  // The receive time-out of the last attempt (getTORecv), and of the others (getTORecvDef); each
  // bounds the attempt's connect too.
  uint32_t lastReceiveTimeoutMs = 0;
  uint32_t receiveTimeoutMs = 0;
  // HTTP_BUFFER_SIZE: the bytes of one receive.
  size_t bufferSize = CInterConfiguration::kDefaultHttpBufferSize;
  // MIN_TRANSFER_RATE over MIN_TRANSFER_RATE_WINDOW_MS (TransferPace); 0 for either: no floor.
  uint32_t transferRateFloor = 0;
  uint32_t transferRateWindowMs = 0;
  // REQUIRE_HTTPS: a URL other than an https one is refused before connecting.
  bool requireHttps = false;
  // CA_FILE: trusted certificates in place of the system's store; empty: the system's store.
  std::string caFile;
  // PING_HOST: the reachability host (CHttpPing); empty: no probe.
  std::string pingHost;
  // RETRY_DELAY_MS, RETRY_WINDOW_S and RETRY_AFTER_MAX_S: when a failed request is tried again
  // (RetryPolicy); the plain values' zeros give every request its attempts back to back.
  RetrySettings retry;

  // The configuration's values, read now (the receive time-outs through their logged getters);
  // a buffer size below 1 gives the default one.
  static HttpSettings of(const CInterConfiguration& configuration);
};

}  // namespace ondravel::http

#pragma once
// The texts of the requests both HTTP clients send: the GET of the transport and of the
// reachability probe, and the CONNECT that opens a proxy's tunnel. Every line is kept within the
// sizes of httptext (kMaxRequestLineLength, kMaxRequestLength, kMaxCredentialsLength); the first
// text refused ends the building and is told to the caller, which words its own log line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace requesttext {

struct Credentials {
  std::string user;
  std::string password;
};

enum class Refusal {
  CredentialsTooLong,  // length: the characters of "user:password"
  LineTooLong,         // length: the characters of the line
  RequestTooLong,      // length: the characters of the request with the line and its CR LF
};
using Refused = std::function<void(Refusal refusal, size_t length)>;

struct Get {
  std::string target;                   // the path, or through a proxy that reads the request the whole URL
  std::string host;                     // the server's, for the Host line
  uint16_t port = 80;                   // the server's, for the Host line
  const char* acceptLine;               // the probe's differs from the transport's (httptext::kProbeAcceptLine)
  bool viaProxy = false;                // a proxy reads the request: it closes the connection, it may ask credentials
  std::optional<Credentials> server;    // "Authorization: Basic" when given
  std::optional<Credentials> proxy;     // "Proxy-Authorization: Basic" when given, through a proxy only
  std::vector<std::string> extraLines;  // after the others (the range of a part's resume)
};
// The GET request's text into request (emptied first); false when a text was refused.
bool buildGet(const Get& get, const Refused& refused, std::string& request);
// The CONNECT request for the server's host and port, with the proxy's credentials when given.
bool buildConnect(const std::string& host, uint16_t port, const std::optional<Credentials>& proxy,
                  const Refused& refused, std::string& request);

}  // namespace requesttext

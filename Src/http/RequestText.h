#pragma once
// The texts of the requests both HTTP clients send, and the checks of the texts that go into them:
// the GET of the transport and of the reachability probe, and the CONNECT that opens a proxy's
// tunnel. Every line is kept within the sizes of httptext (kMaxRequestLineLength,
// kMaxRequestLength, kMaxCredentialsLength); the first text refused ends the building and is told
// to the caller, which words its own log line (the transport's words: refusedText).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondravel::http {

struct Credentials {
  std::string user;
  std::string password;
};

enum class TextRefusal {
  CredentialsTooLong,  // length: the characters of "user:password"
  LineTooLong,         // length: the characters of the line
  RequestTooLong,      // length: the characters of the request with the line and its CR LF
};
using Refused = std::function<void(TextRefusal refusal, size_t length)>;

struct GetRequest {
  std::string target;                   // the path, or through a proxy that reads the request the whole URL
  std::string host;                     // the server's, for the Host line (an IPv6 address without brackets)
  uint16_t port = 80;                   // the server's, for the Host line
  const char* acceptLine;               // the probe's differs from the transport's (httptext::kProbeAcceptLine)
  bool viaProxy = false;                // a proxy reads the request: it may ask credentials
  std::optional<Credentials> server;    // "Authorization: Basic" when given
  std::optional<Credentials> proxy;     // "Proxy-Authorization: Basic" when given, through a proxy only
  std::vector<std::string> extraLines;  // after the others (the range of a part's resume)
  // A proxy that reads the request keeps the connection open for the next one (the transport's,
  // http/KeptConnection.h) or closes it after the answer (the probe's, which sends one request).
  bool keptByProxy = false;
};
// The GET request's text into request (emptied first); false when a text was refused.
bool buildGet(const GetRequest& get, const Refused& refused, std::string& request);
// The CONNECT request for the server's host and port, with the proxy's credentials when given.
bool buildConnect(const std::string& host, uint16_t port, const std::optional<Credentials>& proxy,
                  const Refused& refused, std::string& request);

// The transport's log line for a refused text of a request: what it is, its length and its bound.
void refusedText(TextRefusal refusal, size_t length);
// Whether text has at most longest characters; logged as the transport words it (what names the
// text) when it has more.
bool fitsIn(const std::string& text, size_t longest, const char* what);
// URLs carry texts from the server's answers (version names, file-list lines): a line end or any
// other control character there would add lines of its own to the request. False, logged, for a
// text that holds one.
bool withoutControlCharacters(const std::string& text);

}  // namespace ondravel::http

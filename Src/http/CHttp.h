#pragma once
// The component's HTTP/1.1 client: one connection per request, the answer's entity written to a
// file receive by receive. The server procedures derive from it.
//
// The operations the procedures call (fetch and downloadFromURL, downloadData, fileUrlBelowServer)
// publish their outcome in the status record, for the host, and return it, for their callers; the
// steps below them return it. Codes left in the status
// record, beyond the usual ones of the transport:
//  (-7, 0)        the peer closed the connection before the blank line ending the header, a
//                 chunk of a chunked answer is malformed or cut, or an agent's answer exceeds
//                 kMaxAgentAnswer bytes (refused unread when its Content-Length says so);
//  (-8, 0)        the answer does not start with a status line "HTTP/1.x nnn", its header does
//                 not fit in 1023 bytes (status line to blank line, interim answers included), it
//                 has two different Content-Length values or one that is no number, or a
//                 Content-Encoding or Transfer-Encoding the client cannot read (only "chunked");
//  (-10002, 10022) a text of the request exceeds its size (server host 255, agent URL 511,
//                 credentials 255, request line 1027, request 1999), the port of the URL or of
//                 PROXY is not a number from 1 to 65535, or a file-list line or a
//                 version name could take the request to another host than the configured
//                 server's (httptext::staysOnServer), or the URL is not an https one while
//                 REQUIRE_HTTPS is set: nothing is sent;
//  (-10003, n)    the secure channel of an https URL could not be established: n is the
//                 certificate's verification result, or 0 for a failed handshake (a time-out or a
//                 socket failure during the handshake gives (-10002, its error) instead).
//
// An https URL is fetched over TLS 1.2 or later, the server's certificate verified against the
// system's store or CA_FILE, its host name or address too; through the proxy, in a CONNECT
// tunnel (a CONNECT answered with another status than 200 gives (-10001, that status)).
#include <cstdint>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "http/AnswerFile.h"
#include "http/Connection.h"
#include "http/HttpText.h"
#include "platform/Readiness.h"
#include "platform/Socket.h"

class PartResume;

class CErreur;

class CHttp {
 public:
  // An agent's answer (welcome, version list, file list, confirmation) is a short text: a longer
  // one is refused. Parts have no bound.
  static constexpr int64_t kMaxAgentAnswer = int64_t{16} << 20;
  // A text of a request refused by the checks, before anything is sent.
  static constexpr Outcome kRefusedRequest = Outcome::failure(code::kSocketError, platform::kWsaEinval);

  CHttp();
  virtual ~CHttp();
  CHttp(const CHttp&) = delete;
  CHttp& operator=(const CHttp&) = delete;

  // What a request did. received and outcome differ when the socket cannot be closed after a
  // complete answer: received, with the close's failure as outcome.
  struct Transfer {
    bool received = false;  // the answer file was written in full
    Outcome outcome;        // what the request ended with
    bool published = true;  // outcome is in the status record; false: the record stays as it was
    // Given up at a stop request (downloadWithAttempts): outcome is Connection::kStopped, unpublished.
    bool stopped = false;
    // The entity went beyond maxEntity and was refused: an outcome (-7, 0) of a long answer.
    bool tooLong = false;
  };

  // Fills the agent template, fetches serverUrl + "/" + agent into "inter0.tmp" of the working
  // directory (three attempts); in local mode copies the local list file there instead, which
  // publishes nothing unless the copy cannot be stored (a local list file that is absent leaves
  // the record as it was too). answerPath receives the answer file's path.
  Transfer fetch(const char* agentTemplate, std::string& answerPath, const char* version);
  // fetch, 1 when the answer file was written.
  int32_t downloadFromURL(const char* agentTemplate, std::string& answerPath, const char* version);
  // One GET, direct or through the proxy; the entity goes to destination. 1 = received in full.
  // While it runs the status record shows (-2, 0) as the connection opens, then the connection's
  // failure while the reachability probe runs; at its end, the request's outcome.
  int32_t downloadData(const std::string& url, const std::string& destination, int32_t lastAttempt,
                       int64_t maxEntity = AnswerFile::kUnbounded);

  // Resolves, connects and sets the options; an invalid socket on failure. The receive
  // time-out is the long one when lastAttempt is 1. Publishes its outcome.
  platform::Socket openClientSock(const std::string& host, uint16_t port, int32_t lastAttempt);

  // Replaces the placeholders "###" by language, application name, application password and
  // version, in that order, each percent-encoded as a query value (a fifth and later one are
  // dropped); the text after the last one is not copied. A template without placeholder leaves output unchanged. False,
  // with the refusal logged, when the result would exceed 511 characters (output unchanged then).
  bool generateURL(const char* agentTemplate, const char* version, std::string& output);

  // Receives the answer on the connection into the file at path: success for a status 200 and
  // exactly the announced entity written; (-1, 0) when the file cannot be opened, written or
  // closed; (-7, 0) when the entity is shorter or longer than announced, or beyond maxEntity (then
  // *tooLong, when given, is true). With a part's resume, the answer to its range
  // (PartResume::receive).
  static Outcome Get(Connection& socket, const std::string& path, int64_t maxEntity = AnswerFile::kUnbounded,
                     PartResume* resume = nullptr, bool* tooLong = nullptr);

 protected:
  // The URL of a file-list line: the server URL followed by the line as a path
  // (httptext::encodePath), with a "/" between unless the line begins with one. (-10002, 10022),
  // published and logged, when the line holds a control character or could take the request to
  // another host.
  Outcome fileUrlBelowServer(const std::string& line, std::string& url);
  // Up to three attempts of downloadData until one receives its answer, the last one with the
  // long receive time-out; each starts from the status record at (1, 0). The last attempt's
  // transfer (published). maxEntity bounds the entity (AnswerFile::kUnbounded for parts). With an
  // interruption, each attempt asks it before every receive and at least every
  // platform::kInterruptionSliceMs of a wait (connect, handshake, receives): once it says true the
  // attempt is given up and none follows; the transfer is then stopped, with outcome
  // Connection::kStopped, unpublished (the record back at (1, 0)), and the destination keeps
  // what was received.
  Transfer downloadWithAttempts(const std::string& url, const std::string& destination, int64_t maxEntity,
                                const platform::Interruption& interrupted = {});
  // downloadWithAttempts for the part of resume, into its file: each attempt asks only for what
  // the part file lacks, when the server's validator for it is known (PartResume).
  Transfer downloadPartWithAttempts(PartResume& resume, const platform::Interruption& interrupted = {});
  // An agent of the server (never the local source), as fetch does, into destination with an
  // entity of at most maxEntity bytes.
  Transfer fetchInto(const char* agentTemplate, const std::string& destination, const char* version, int64_t maxEntity);

  CErreur* m_erreur;

 private:
  struct OpenedSocket {
    platform::Socket socket;  // invalid on failure
    Outcome outcome;
  };
  // The opening sequence with the transport's log lines, the status record shown at (-2, 0)
  // while it runs and then at the connection's outcome.
  // The attempt's receive time-out bounds the connect too.
  OpenedSocket openConnection(const std::string& host, uint16_t port, int32_t lastAttempt,
                              const platform::Interruption& interrupted = {});
  void setReceiveTimeout(platform::Socket& socket, int32_t lastAttempt, uint32_t timeoutMs);
  // One request's outcome; sets done.received and done.tooLong.
  Outcome exchange(const std::string& url, const std::string& destination, int32_t lastAttempt, int64_t maxEntity,
                   const platform::Interruption& interrupted, PartResume* resume, Transfer& done);
  // downloadData's transfer; a part's answer to its range that is refused is asked for again
  // whole, within the same attempt.
  Transfer transfer(const std::string& url, const std::string& destination, int32_t lastAttempt, int64_t maxEntity,
                    const platform::Interruption& interrupted, PartResume* resume);
  Transfer attempts(const std::string& url, const std::string& destination, int64_t maxEntity,
                    const platform::Interruption& interrupted, PartResume* resume);
  Outcome unreachableServer(bool viaProxy, const std::string& proxySetting, const Outcome& connection);
  // One error line for a request that failed: its URL without credentials and its HTTP status or codes.
  static void logFailedRequest(const std::string& url, const Outcome& outcome);
  void publish(const Outcome& outcome);
  // The proxy's tunnel to the server: the CONNECT request sent, its answer read; success for 200.
  Outcome openTunnel(Connection& connection, const std::string& tunnelRequest);
  // The TLS handshake with the server named by the URL: (-10003, the verification result or 0),
  // or (-10002, the socket error) when the transport failed during it.
  Outcome secureChannel(Connection& connection, const std::string& serverHost);
  // False, with the refusal logged, for a URL other than https while REQUIRE_HTTPS is set.
  bool secureWhenRequired(const std::string& url);

  enum class LocalList { Copied, Absent, NotStored };
  // The list file of LOCAL_DIR copied to the answer file; one above kMaxAgentAnswer bytes is not
  // stored, as a copy that fails, and is not read to its end.
  LocalList copyLocalList(std::string& answerPath);
  static LocalList refuseLongLocalList(const char* operation, const std::string& source);
  Transfer downloadFromInternet(const char* agentTemplate, std::string& answerPath, const char* version);
  // The checks of the request's texts: false, with the refusal logged, when a text is refused
  // (the operation then gives (-10002, 10022) and sends nothing).
  bool buildRequest(const std::string& url, bool viaProxy, const std::string& serverHost, uint16_t serverPort,
                    const std::string& path, const std::vector<std::string>& rangeLines, std::string& request);
  // The CONNECT request for the server's host and port, with the proxy's credentials.
  bool buildTunnelRequest(const std::string& serverHost, uint16_t serverPort, std::string& request);
  // Appends field + the Base64 credentials when both texts have a value.
  bool addCredentials(std::string& request, const char* field, const char* user, const char* password);
  // Appends line + CR LF when neither the line nor the whole request would exceed its size.
  bool addRequestLine(std::string& request, const std::string& line);
  // A text from outside that could lead off the server is refused.
  bool keptOnServer(const std::string& text, httptext::Below where);
  bool withoutControlCharacters(const std::string& url);
  bool fitsIn(const std::string& text, size_t longest, const char* what);
};

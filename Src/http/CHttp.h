#pragma once
// The component's HTTP/1.1 client: the answer's entity written to a file receive by receive, the
// connection kept open for the next request to the same peer while its answers allow it
// (http/KeptConnection.h); a kept connection that the peer closed while it idled is opened again
// within the same attempt. A client is made for a run from its settings (HttpSettings), read once
// then; the procedures hold it (procedures/AgentClient.h asks the agents through it).
//
// Its one entry, downloadData, publishes the outcome of each attempt in the status record, for the
// host, and returns the last one, for its caller; the steps below it return theirs. Codes left in
// the status record, beyond the usual ones of the transport:
//  (-7, 0)        the peer closed the connection before the blank line ending the header, a
//                 chunk of a chunked answer is malformed or cut, or the entity exceeds the sink's
//                 bound (refused unread when its Content-Length says so);
//  (-8, 0)        the answer does not start with a status line "HTTP/1.x nnn", its header does
//                 not fit in 1023 bytes (status line to blank line, interim answers included), it
//                 has two different Content-Length values or one that is no number, or a
//                 Content-Encoding or Transfer-Encoding the client cannot read (only "chunked");
//  (-10002, 10022) a text of the request exceeds its size (server host 255, credentials 255,
//                 request line 1027, request 1999), the port of the URL or of PROXY is not a
//                 number from 1 to 65535, a bracket of their host holds no IPv6 address, the URL
//                 holds a control character, or it is not an https one (in any case) while
//                 REQUIRE_HTTPS is set: nothing is sent (kRefusedRequest);
//  (-10003, n)    the secure channel of an https URL could not be established: n is the
//                 certificate's verification result, or 0 for a failed handshake (a time-out or a
//                 socket failure during the handshake gives (-10002, its error) instead).
//
// An https URL is fetched over TLS 1.2 or later, the server's certificate verified against the
// system's store or CA_FILE, its host name or address too; through the proxy, in a CONNECT
// tunnel (a CONNECT answered with another status than 200 gives (-10001, that status)).
#include <cstdint>
#include <memory>
#include <string>

#include "base/Outcome.h"
#include "http/AnswerFile.h"
#include "http/AnswerReceiver.h"
#include "http/Connection.h"
#include "http/HttpSettings.h"
#include "http/KeptConnection.h"
#include "http/Reception.h"
#include "http/RetryPolicy.h"
#include "http/TcpStage.h"
#include "platform/Readiness.h"
#include "platform/Socket.h"

class CErreur;

class CHttp {
 public:
  // The attempts the procedures give every request.
  static constexpr int32_t kAttempts = 3;
  // A text of a request refused by the checks, before anything is sent.
  static constexpr Outcome kRefusedRequest = Outcome::failure(code::kSocketError, platform::kWsaEinval);

  explicit CHttp(ondravel::http::HttpSettings settings);
  ~CHttp();
  CHttp(const CHttp&) = delete;
  CHttp& operator=(const CHttp&) = delete;

  // What is asked: a GET of url. interrupted, when given, is asked before every receive and at
  // least every platform::kInterruptionSliceMs of a wait (connect, handshake, receives): once it
  // says true the attempt is given up and none follows.
  // The server's account (NOM_NOTES) goes only to URL_LANCEMENT's server: a request to a mirror
  // goes without it.
  struct Request {
    std::string url;
    platform::Interruption interrupted;
    bool withServerAccount = true;
  };
  // Where the entity goes: the file at path, written from its start at each attempt (after the
  // bytes it holds when a part resumes), of at most maxEntity bytes: those a resumed part holds
  // count, so that the file never holds more. observer, when given, sees every byte the file holds
  // (AnswerFile::open).
  struct Sink {
    std::string path;
    int64_t maxEntity = AnswerFile::kUnbounded;
    ByteObserver* observer = nullptr;
  };
  // What a request did. received and outcome differ when the socket cannot be closed after a
  // complete answer: received, with the close's failure as outcome.
  struct Transfer {
    bool received = false;  // the answer file was written in full
    Outcome outcome;        // what the request ended with
    bool published = true;  // outcome is in the status record; false: the record stays as it was
    // Given up at a stop request: outcome is Connection::kStopped, unpublished (the record back at
    // (1, 0)), and the sink keeps what was received.
    bool stopped = false;
    // The entity went beyond the sink's bound and was refused: an outcome (-7, 0) of a long answer.
    bool tooLong = false;
    // The Retry-After field of the 429 or 503 that refused the request, as sent; empty: none.
    std::string retryAfter{};
  };

  // GETs, direct or through the proxy, until one receives its answer: at least attempts of them,
  // more after a transient failure within the retry window, each after the wait the retry policy
  // gives (http/RetryPolicy.h), logged once with the URL, the reason and the delay; the attempts
  // from the attempts-th on have the long receive time-out. Each starts from the status record at
  // (1, 0), which shows (-2, 0) as its connection opens (a kept one is open already), then the
  // connection's failure while the reachability probe runs, and at its end the attempt's outcome.
  // With a receiver (http/AnswerReceiver.h), each attempt asks for what it says and it receives
  // the answer: a part's resume (PartResume) asks only for what the part file lacks, when the
  // server's validator for it is known, and an answer to its range that is refused is asked for
  // again whole, within the same attempt; a file's ranges (http/RangeReceiver.h) are asked for in
  // one request, and an answer that settles it (ranges ignored) ends the request with no other
  // attempt. A stop request ends a wait as it ends an attempt (Transfer::stopped). A
  // Retry-After beyond RETRY_AFTER_MAX_S ends the request at once with (kServerAsksLater, the seconds asked), published
  // and logged with the date the server named. The last attempt's transfer.
  Transfer downloadData(const Request& request, const Sink& sink, int32_t attempts = kAttempts,
                        ondravel::http::AnswerReceiver* receiver = nullptr);

 private:
  // Where a request goes, read from its URL and the proxy setting.
  struct Route {
    std::string serverHost;  // an IPv6 address without its brackets
    uint16_t serverPort = 0;
    std::string path;
    std::string peerHost;  // the proxy's when there is one, else the server's
    uint16_t peerPort = 0;
    bool viaProxy = false;
    bool secure = false;
    // A secure request passes through the proxy's tunnel: the proxy reads only the CONNECT.
    bool tunnelled() const { return viaProxy && secure; }
    // What a kept connection must lead to, to carry this request.
    ondravel::http::KeptConnection::Peer peer() const;
  };
  // The request's texts: the GET, and for a tunnel the CONNECT.
  struct Texts {
    std::string request;
    std::string tunnelRequest;
  };

  // The transfer of a request that a stop ended, unpublished: the record back at (1, 0).
  Transfer stopped(Transfer done);
  // The wait the policy gave, logged once; false when a stop request ended it.
  bool waitBefore(const Request& request, const ondravel::http::RetryPolicy::Decision& decision, int32_t next) const;
  // The request fails at once: the server asked to be called again later than the policy waits.
  Transfer calledLater(const Request& request, const ondravel::http::RetryPolicy::Decision& decision);
  // One attempt's transfer.
  Transfer attempt(const Request& request, const Sink& sink, bool lastAttempt,
                   ondravel::http::AnswerReceiver* receiver);
  // One request's outcome, on the kept connection when there is one for its peer, else on a new
  // one; sets done.received, done.tooLong and done.retryAfter.
  Outcome exchange(const Request& request, const Sink& sink, bool lastAttempt, ondravel::http::AnswerReceiver* receiver,
                   Transfer& done);
  // The request sent on the open connection and its answer received; sets done.tooLong and
  // done.retryAfter.
  Outcome converse(Connection& connection, const Texts& texts, const Sink& sink,
                   ondravel::http::AnswerReceiver* receiver, Transfer& done) const;
  // The request's outcome once its connection opened (a proxy's 500 read as a server it could not
  // reach), in done.received; the connection then kept when its answer allows it, else closed: a
  // socket the system refuses to close turns the outcome into that failure.
  Outcome settle(std::unique_ptr<Connection> connection, const Route& route, Outcome outcome, Transfer& done);
  // The receive time-out of an attempt, which bounds its connect too.
  uint32_t receiveTimeout(bool lastAttempt) const;
  // The route of a URL (httptext::readUrl, readProxySetting); false, logged, for an authority of
  // the URL or of PROXY that cannot be used (a port that is no port, a bracket without IPv6 address).
  bool route(const std::string& url, Route& route) const;
  // The checks of the request's texts, then the texts: false, with the refusal logged, when a text
  // is refused.
  bool texts(const Request& request, const Route& route, ondravel::http::AnswerReceiver* receiver, Texts& texts) const;
  // The chain of stages of the route (http/Connection.h): TCP to the peer, the tunnel, TLS.
  std::unique_ptr<Connection> stages(const Route& route, const Texts& texts, bool lastAttempt,
                                     const platform::Interruption& interrupted);
  // The transport's words and codes for the events of the TCP stage's opening, the status record
  // at the connection's outcome once it is known.
  ondravel::http::TcpStage::Reporter connectionReporter(bool lastAttempt);
  // The connection failed: the reachability probe tells a server that is down (the Internet
  // answers) from a machine without Internet access (the connection's own error stays).
  Outcome unreachableServer(const Route& route, const Outcome& connection);
  // False, with the refusal logged, for a URL other than https while REQUIRE_HTTPS is set.
  bool secureWhenRequired(const std::string& url) const;
  // Receives the answer into the sink's file: success for a status 200 and exactly the announced
  // entity written; (-1, 0) when the file cannot be opened, written or closed; (-7, 0) when the
  // entity is shorter or longer than announced, or beyond the sink's bound (then *tooLong is true).
  // With a receiver, the answer as it receives it (AnswerReceiver::receive).
  // done.tooLong and done.retryAfter say more of a refused answer.
  Outcome Get(Connection& connection, const Sink& sink, ondravel::http::AnswerReceiver* receiver, Transfer& done) const;
  // One error line for a request that failed: its URL without credentials and its HTTP status or codes.
  static void logFailedRequest(const std::string& url, const Outcome& outcome);
  void publish(const Outcome& outcome);

  ondravel::http::HttpSettings m_settings;
  reception::Limits m_limits;
  ondravel::http::RetryPolicy m_retry;
  CErreur* m_erreur;
  // The connection kept for the next request, closed when the client goes.
  ondravel::http::KeptConnection m_kept;
};

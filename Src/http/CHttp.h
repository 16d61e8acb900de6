#pragma once
// The component's HTTP/1.1 client: one connection per request, the answer's entity written to a
// file receive by receive. The server procedures derive from it.
//
// Status codes left in the status record, beyond the usual ones of the transport:
//  (-7, 0)        the peer closed the connection before the blank line ending the header;
//  (-8, 0)        the answer's header does not fit in 1023 bytes (status line to blank line);
//  (-10002, 10022) a text of the request exceeds its size (server host 255, agent URL 511,
//                 credentials 255, request line 1027, request 1999), or a file-list line or a
//                 version name could take the request to another host than the configured
//                 server's (httptext::staysOnServer): nothing is sent.
#include <cstdint>
#include <cstdio>
#include <string>

#include "http/HttpText.h"
#include "platform/Socket.h"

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

  // Resolves, connects and sets the options; an invalid socket on failure. The receive
  // time-out is the long one when lastAttempt is 1.
  platform::Socket openClientSock(const std::string& host, uint16_t port, int32_t lastAttempt);

  // Replaces the placeholders "###" by language, application name, application password and
  // version, in that order (a fifth and later one are dropped); the text after the last one is
  // not copied. A template without placeholder leaves output unchanged. 0 when the result
  // would exceed 511 characters (output unchanged then).
  int32_t generateURL(const char* agentTemplate, const char* version, std::string& output);
  // "[http://]host[:port][/path]": host and port (80 by default; digits read without check,
  // 16-bit); returns the path from its "/" on, empty when there is none.
  static std::string extractURL(const std::string& url, uint16_t& port, std::string& host);
  // "[http://]host[:port]": port keeps its value when there is none; everything after ":"
  // counts as a digit.
  static void extractProxy(const std::string& setting, uint16_t& port, std::string& host);
  // Base64 of "user:password", in the work buffer.
  const std::string& encodeCredentials(const std::string& user, const std::string& password);
  // Appends line + CR LF; 0 (with the refusal logged and recorded) when the line or the whole
  // request would exceed its size.
  int32_t addRequestLine(std::string& request, const std::string& line);

  // Receives the answer on the socket into the file at path (empty: none). 1 = status 200 and
  // exactly the announced entity written.
  int32_t Get(platform::Socket& socket, const std::string& path);
  // 1 when the text carries the status 200; records the status code, or -8 when none is readable.
  int32_t getHttpHeaderCode(const char* text);

  enum class HeaderOutcome { Incomplete, Done, WriteFailed, TooLong };
  // With a complete header: reads Content-Length and writes the entity bytes that came with it.
  // Entity lengths and counts are 64-bit: a part may exceed 2 GiB.
  HeaderOutcome getHttpHeaderAndEntity(const char* bytes, int32_t count, std::FILE* file,
                                       int64_t& announcedLength, int64_t& firstEntityBytes);
  // Writes later entity bytes (all of them) and counts them; 0 on a write error.
  int32_t getHttpRestEntity(const char* bytes, int32_t count, std::FILE* file, int64_t& laterEntityBytes);
  // Header text (status line to blank line) of the bytes; returns the position of the first
  // entity byte, or -1 when the blank line is not among them.
  static int32_t extractHttpHeader(const char* bytes, int32_t count, std::string& header);
  // Value of the first field whose name occurs in the header (compared without case), blanks
  // after ":" skipped, up to the end of its line; in the work buffer.
  const std::string& getHttpHeaderValue(const std::string& header, const std::string& name);
  static std::string& toLowerCase(std::string& text);

 protected:
  // The URL of a file-list line: the server URL followed by the line, with a "/" between unless
  // the line begins with one. 0, with (-10002, 10022) recorded and logged, when the line could
  // take the request to another host.
  int32_t fileUrlBelowServer(const std::string& line, std::string& url);

  CErreur* m_erreur;

 private:
  int32_t downloadLocalFile(std::string& answerPath);
  int32_t downloadFromInternet(const char* agentTemplate, std::string& answerPath, const char* version);
  bool buildRequest(const std::string& url, bool viaProxy, const std::string& serverHost,
                    uint16_t serverPort, const std::string& path, std::string& request);
  void reportUnreachableServer(bool viaProxy, const std::string& proxySetting);
  // Logs and records (-10002, 10022) for a text from outside that could lead off the server.
  bool keptOnServer(const std::string& text, httptext::Below where);
  // Logs and records (-10002, 10022) for a text beyond its size; false then.
  bool withoutControlCharacters(const std::string& url);
  bool fitsIn(const std::string& text, size_t longest, const char* what);
  void recordSocketFailure(const char* operation, const char* text);
  bool writeEntity(const char* bytes, size_t count, std::FILE* file);
  bool headerTooLong(const char* operation, size_t length);

  // Last text result handed out by pointer: credentials, a header field's value.
  std::string m_workBuffer;
  uint16_t m_socketVersion;
};

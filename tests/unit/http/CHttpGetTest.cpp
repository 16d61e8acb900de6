// Reception of answers from the fault-injecting server: status lines, header fragments,
// lengths, early closes, slow and silent peers.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "HttpFixture.h"
#include "support/FaultServer.h"

namespace {

using std::chrono::milliseconds;
using testsupport::FaultScript;
using testsupport::FaultServer;

// Runs CHttp's download calls against a scripted server on the loopback interface and checks what
// each answer leaves behind. A test gives the server a FaultScript, makes the request, then
// compares results such as the return value, the status record, the answer file and the log. The
// two large tables are arrays of GetCase rows that expectEach runs in turn over one shared server,
// log and status record, so log and record are reset before each request. The tests after them
// cover agent requests with their attempts, and answer files that cannot be written.
const std::string kOk10 = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";

// Sends the bytes and then keeps the connection open in silence. The hold must outlast the
// client's receive time-out: expectEach sets 1000 and the default hold is 3000 ms, so the client
// gives up first and the time-out path runs, not the peer's close.
FaultScript silentAfter(const std::string& bytes, milliseconds hold = milliseconds(3000)) {
  FaultScript script = FaultScript::answer(bytes);
  script.holdOpen = hold;
  return script;
}

// A row of the reception table, built by name: what the server sends, then what the call must
// give. By default a row is received in full with the default receive buffer.
struct GetCase {
  // The script is taken by value and moved in, so a row can be built from a temporary. The setters
  // below return *this and chain onto it.
  GetCase(const char* caseName, FaultScript caseScript) : name(caseName), script(std::move(caseScript)) {}
  GetCase& buffer(int32_t size) {
    bufferSize = size;
    return *this;
  }
  // The call gives 0 and leaves this outcome in the status record.
  GetCase& fails(int32_t primaryCode, int32_t secondaryCode = code::kNoDetail) {
    result = 0;
    status = Outcome::failure(primaryCode, secondaryCode);
    return *this;
  }
  // A row without this call expects an empty file, which is how refused answers show that nothing
  // was stored.
  GetCase& writes(std::string content) {
    file = std::move(content);
    return *this;
  }
  GetCase& logs(const char* text) {
    logged = text;
    return *this;
  }
  // The entity may hold at most this many bytes, as for an agent's answer.
  GetCase& bounded(int64_t bytes) {
    // The bound is inclusive: kOk10 with its 10 bytes passes bounded(10), while chunks of 6 and 6
    // are refused at the same bound and must leave an empty file, although the first would have
    // fitted.
    maxEntity = bytes;
    return *this;
  }

  const char* name;
  FaultScript script;
  int32_t bufferSize = CInterConfiguration::kDefaultHttpBufferSize;
  int32_t result = 1;
  Outcome status = Outcome::success();
  std::string file;
  // Null skips the log check; it does not demand a silent log.
  const char* logged = nullptr;  // a message the case must log
  int64_t maxEntity = AnswerFile::kUnbounded;
};

class CHttpGet : public HttpFixture {
 protected:
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/f"; }
  // Each row through one request of its own.
  template <size_t N>
  void expectEach(const GetCase (&cases)[N]) {
    for (const GetCase& c : cases) {
      SCOPED_TRACE(c.name);
      // The whole header of a row in pieces comes within the time-out.
      config->setTORecv(1000);
      config->setTORecvDef(1000);
      config->setHttpBufferSize(c.bufferSize);
      server.setScript(c.script);
      log.clear();
      erreur->setErrorCode(code::kOk, code::kNoDetail);
      EXPECT_EQ(downloadOnce(url(), destination(), c.maxEntity), c.result);
      EXPECT_STATUS(c.status.primary, c.status.secondary);
      EXPECT_EQ(testsupport::readFile(destination()), c.file);
      if (c.logged) {
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
      }
    }
  }
  FaultServer server;
};

TEST_F(CHttpGet, AnswersGiveTheirCodes) {
  // The header has 17 + 7 + 300 + 2 + 19 + 2 = 347 bytes: under the limit, yet at 64 bytes a
  // receive it takes at least six receives to reach the entity.
  const std::string longHeader =
      "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(300, 'x') + "\r\nContent-Length: 4\r\n\r\nbody";
  const std::string hugeHeader =
      "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1100, 'x') + "\r\nContent-Length: 4\r\n\r\nbody";
  // The subtracted parts are the status line (17), the Content-Length line (19), "X-Pad: " (7) and
  // the two line ends that close the header (4), which leaves 976 bytes of padding. A change to
  // one of these texts must change its number, or the row no longer tests the limit.
  const std::string atLimit =
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: " + std::string(1023 - 17 - 19 - 7 - 4, 'x') +
      "\r\n\r\nok";  // header of 1023
  using code::kAnswerIncomplete;
  using code::kNoHttpStatus;
  // Split points are offsets into the answer. kOk10 has a 39-byte header and 49 bytes in all, so
  // {45, 47, 49} delivers the header with 6 digits, then 2, then 2. The error depends on how far
  // the answer got: silence before the first byte is a socket error from recv1, silence inside the
  // entity is an incomplete answer from recv2. Where Content-Length and the entity disagree, the
  // bytes received stay in the file, even the two beyond the announced length.
  const GetCase cases[] = {
      GetCase("one receive", FaultScript::answer(kOk10)).writes("0123456789").logs("Get : SUCCES"),
      GetCase("status line split", FaultScript::pieces(kOk10, {10})).writes("0123456789"),
      GetCase("header over several receives", FaultScript::answer(longHeader))
          .buffer(64)
          .writes("body")
          .logs("buffer reçu erroné ou fractionné"),
      GetCase("header of 1023 bytes", FaultScript::answer(atLimit)).writes("ok"),
      GetCase("entity in pieces from a slow peer", FaultScript::pieces(kOk10, {45, 47, 49}, milliseconds(150)))
          .writes("0123456789"),
      GetCase("case-blind length field", FaultScript::answer("HTTP/1.1 200 OK\r\ncontent-length:   5\r\n\r\nabcde"))
          .writes("abcde"),
      GetCase("authentication marker", FaultScript::answer(FaultScript::httpAnswer("200 OK", "abXXXdef")))
          .writes("abXXXdef")
          .logs("Erreur AUTH_NOTE"),
      GetCase("no length, no entity", FaultScript::answer("HTTP/1.1 200 OK\r\n\r\n")),
      // Mended: without Content-Length nor chunks the entity ends at the peer's close.
      GetCase("no length with entity", FaultScript::answer("HTTP/1.1 200 OK\r\n\r\nabc")).writes("abc"),
      GetCase("more than announced", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd"))
          .fails(kAnswerIncomplete)
          .writes("abcd")
          .logs("Erreur fichier corrompu"),
      GetCase("less than announced", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nabcd"))
          .fails(kAnswerIncomplete)
          .writes("abcd")
          .logs("Erreur fichier corrompu"),
      GetCase("time-out inside the entity", silentAfter("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nabcd"))
          .fails(kAnswerIncomplete)
          .writes("abcd")
          .logs("Erreur de recv2 10060"),
      GetCase("not found", FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "missing")))
          .fails(code::kHttpStatus, 404),
      GetCase("server error", FaultScript::answer(FaultScript::httpAnswer("500 Internal Server Error", "x")))
          .fails(code::kHttpStatus, 500),
      GetCase("closed without answer", FaultScript::closeAtOnce())
          .fails(kAnswerIncomplete)
          .logs("Erreur Pas de retour de recv1"),
      GetCase("silent peer", silentAfter(""))
          .fails(code::kSocketError, platform::kWsaEtimedout)
          .logs("erreur de recv1 10060"),
      // Mended: the header phase ends when the peer closes before the blank line.
      GetCase("closed inside the header", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Len"))
          .fails(kAnswerIncomplete)
          .logs("Erreur connexion fermée avant la fin de l'entête"),
      GetCase("closed inside the status line", FaultScript::answer("HTTP/1.1 2"))
          .fails(kAnswerIncomplete)
          .logs("Erreur connexion fermée avant la fin de l'entête"),
      // Mended: an answer that does not start with a status line is malformed at once.
      GetCase("no status line", FaultScript::answer("garbage"))
          .fails(kNoHttpStatus)
          .logs("Erreur code HTTP non obtenu"),
      // Mended: a header of 1024 bytes or more is refused.
      GetCase("header of 1024 bytes or more", FaultScript::answer(hugeHeader))
          .fails(kNoHttpStatus)
          .logs("Erreur entête HTTP trop long"),
      GetCase("long header over small receives", FaultScript::answer(hugeHeader))
          .buffer(100)
          .fails(kNoHttpStatus)
          .logs("Erreur entête HTTP trop long"),
      GetCase("no status line in 1024 bytes", FaultScript::answer(std::string(1500, 'z')))
          .fails(kNoHttpStatus)
          .logs("Erreur code HTTP non obtenu"),
      GetCase("status line without end in 1024 bytes", FaultScript::answer("HTTP/1.1 200 " + std::string(1500, 'z')))
          .fails(kNoHttpStatus)
          .logs("Erreur entête HTTP trop long"),
  };
  expectEach(cases);
}

// Answers read as HTTP/1.1 defines them: the status line that starts the answer, fields by name,
// the three framings of an entity, codings the client did not ask for, the bound of an answer.
TEST_F(CHttpGet, AnswersAreReadStrictly) {
  using code::kAnswerIncomplete;
  using code::kNoHttpStatus;
  // Has 47 bytes: status line, one field and blank line. The split points and the gzip row below
  // count on its exact text; that row cuts the last 4 characters, the two line ends, to add ",
  // gzip" to the field's value.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Three chunks of 4, 6 and hexadecimal E = 14 bytes. They cover a quoted semicolon in an
  // extension, blanks before one, and data that holds a blank line, which must not be taken for
  // the end of the entity. The text stops after the size line of the last chunk, so each row that
  // uses it adds its own trailer field, if it has one, and the closing blank line.
  const std::string chunks = "4\r\nWiki\r\n6;name=\"v;x\"\r\npedia \r\nE \t;last\r\nin \r\n\r\nchunks.\r\n0\r\n";
  const std::string decoded = "Wikipedia in \r\n\r\nchunks.";
  const std::string closeDelimited = "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n";
  // 100000 is 186a0 in hexadecimal, the size that the large-chunk row announces.
  const std::string big(100000, 'b');
  // The split points fall where a parser is easily misled. In "HTTP/1.1 2000" offset 12 ends after
  // "200", so the code can't be accepted before the next character is seen. The first interim
  // answer is 25 bytes long, and offset 24 separates the CR and LF that end it; 75 falls 10 bytes
  // into the final status line, after "HTTP/1.1 2". In the chunked row, 51 and 53 cut "Wiki" and
  // 60 cuts the extension's name.
  const GetCase cases[] = {
      // The status line.
      GetCase("a 404 page that holds a 200 status line",
              FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "HTTP/1.0 200 OK\r\n\r\n")))
          .fails(code::kHttpStatus, 404),
      GetCase("a status line that is not the first", FaultScript::answer("\r\n" + kOk10))
          .fails(kNoHttpStatus)
          .logs("Erreur code HTTP non obtenu"),
      GetCase("four digits", FaultScript::answer("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok"))
          .fails(kNoHttpStatus)
          .logs("Erreur code HTTP non obtenu"),
      GetCase("two digits", FaultScript::answer("HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok")).fails(kNoHttpStatus),
      GetCase("four digits split after three", FaultScript::pieces("HTTP/1.1 2000 OK\r\n\r\n", {12}))
          .fails(kNoHttpStatus),
      GetCase("no reason phrase", FaultScript::answer("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok")).writes("ok"),
      GetCase("HTTP/1.0", FaultScript::answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")).writes("ok"),
      GetCase("100 Continue before the answer", FaultScript::answer("HTTP/1.1 100 Continue\r\n\r\n" + kOk10))
          .writes("0123456789")
          .logs("réponse intermédiaire ignorée : 100"),
      GetCase("interim answers in pieces",
              FaultScript::pieces("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" + kOk10,
                                  {10, 24, 30, 60, 75}))
          .buffer(16)
          .writes("0123456789"),
      GetCase("an interim answer then a 404",
              FaultScript::answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 No\r\n\r\n"))
          .fails(code::kHttpStatus, 404),
      GetCase("101 is no interim answer", FaultScript::answer("HTTP/1.1 101 Switching\r\n\r\n" + kOk10))
          .fails(code::kHttpStatus, 101),
      GetCase("closed after an interim answer", FaultScript::answer("HTTP/1.1 100 Continue\r\n\r\n"))
          .fails(kAnswerIncomplete)
          .logs("Erreur connexion fermée avant la fin de l'entête"),
      // The fields.
      GetCase("a field whose name ends in Content-Length",
              FaultScript::answer(
                  "HTTP/1.1 200 OK\r\nX-Original-Content-Length: 4\r\nContent-Length: 10\r\n\r\n0123456789"))
          .writes("0123456789"),
      GetCase("two different lengths",
              FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 10\r\n\r\n0123456789"))
          .fails(kNoHttpStatus)
          .logs("Erreur entête HTTP refusé, Content-Length différents : 4, 10"),
      GetCase("the same length twice",
              FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\ncontent-length: 10\r\n\r\n0123456789"))
          .writes("0123456789"),
      GetCase("a length that is no number",
              FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 1O\r\n\r\n0123456789"))
          .fails(kNoHttpStatus)
          .logs("Content-Length invalide : 1O"),
      // Chunked entities.
      GetCase("chunked, extensions and trailers", FaultScript::answer(chunked + chunks + "Expires: never\r\n\r\n"))
          .writes(decoded),
      GetCase("chunked in small pieces",
              FaultScript::pieces(chunked + chunks + "\r\n", {50, 51, 53, 60, 61, 70, 80, 90}))
          .buffer(7)
          .writes(decoded),
      GetCase("chunked, the connection kept open after the last chunk",
              silentAfter(chunked + chunks + "\r\n", milliseconds(5000)))
          .writes(decoded),
      GetCase("chunked, a large chunk", FaultScript::answer(chunked + "186a0\r\n" + big + "\r\n0\r\n\r\n")).writes(big),
      GetCase("chunked, cut before the last chunk", FaultScript::answer(chunked + "4\r\nWiki\r\n"))
          .fails(kAnswerIncomplete)
          .writes("Wiki")
          .logs("Erreur fichier corrompu"),
      GetCase("chunked, cut inside a chunk", FaultScript::answer(chunked + "a\r\nWiki"))
          .fails(kAnswerIncomplete)
          .writes("Wiki")
          .logs("Erreur fichier corrompu"),
      GetCase("chunked, cut inside the trailer", FaultScript::answer(chunked + "4\r\nWiki\r\n0\r\nX: y\r\n"))
          .fails(kAnswerIncomplete)
          .writes("Wiki"),
      GetCase("chunked, time-out before the last chunk", silentAfter(chunked + "4\r\nWiki\r\n"))
          .fails(kAnswerIncomplete)
          .writes("Wiki")
          .logs("Erreur de recv2 10060"),
      GetCase("chunked, a size that is no number", FaultScript::answer(chunked + "4\r\nWiki\r\nzz\r\nabc\r\n0\r\n\r\n"))
          .fails(kAnswerIncomplete)
          .writes("Wiki")
          .logs("Erreur bloc chunked invalide"),
      GetCase("chunked, a negative size", FaultScript::answer(chunked + "-4\r\nWiki\r\n0\r\n\r\n"))
          .fails(kAnswerIncomplete)
          .logs("Erreur bloc chunked invalide"),
      GetCase("chunked, more data than the size", FaultScript::answer(chunked + "2\r\nWiki\r\n0\r\n\r\n"))
          .fails(kAnswerIncomplete)
          .writes("Wi")
          .logs("Erreur bloc chunked invalide"),
      GetCase("chunked, a size beyond 63 bits", FaultScript::answer(chunked + "10000000000000000\r\nWiki"))
          .fails(kAnswerIncomplete)
          .logs("Erreur bloc chunked invalide"),
      GetCase("chunked, a bare LF", FaultScript::answer(chunked + "4\nWiki\r\n0\r\n\r\n"))
          .fails(kAnswerIncomplete)
          .logs("Erreur bloc chunked invalide"),
      // Close-delimited entities.
      GetCase("close-delimited in pieces", FaultScript::pieces(closeDelimited + big, {20, 40, 5000, 50000}))
          .buffer(1000)
          .writes(big),
      GetCase("close-delimited, time-out before the close", silentAfter(closeDelimited + "abc"))
          .fails(kAnswerIncomplete)
          .writes("abc")
          .logs("Erreur de recv2 10060"),
      // Codings the client did not ask for.
      GetCase("a gzipped entity",
              FaultScript::answer(FaultScript::httpAnswer("200 OK", "\x1f\x8b\x08", "Content-Encoding: gzip\r\n")))
          .fails(kNoHttpStatus)
          .logs("Erreur entête HTTP refusé, Content-Encoding non demandé : gzip"),
      GetCase("a gzipped transfer", FaultScript::answer(chunked.substr(0, chunked.size() - 4) +
                                                        ", gzip\r\n\r\n3\r\n\x1f\x8b\x08\r\n0\r\n\r\n"))
          .fails(kNoHttpStatus)
          .logs("Transfer-Encoding non pris en charge : chunked, gzip"),
      // The bound of an answer.
      GetCase("at the bound", FaultScript::answer(kOk10)).bounded(10).writes("0123456789"),
      GetCase("a length beyond the bound, refused before its entity",
              silentAfter("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n", milliseconds(5000)))
          .bounded(10)
          .fails(kAnswerIncomplete)
          .logs("Erreur réponse trop longue : 1000000000000 octets annoncés, au plus 10"),
      GetCase("chunks beyond the bound", FaultScript::answer(chunked + "6\r\n012345\r\n6\r\n6789ab\r\n0\r\n\r\n"))
          .bounded(10)
          .fails(kAnswerIncomplete)
          .logs("Erreur réponse trop longue : plus de 10 octets"),
      GetCase("close-delimited beyond the bound", FaultScript::answer(closeDelimited + big))
          .bounded(1000)
          .fails(kAnswerIncomplete)
          .logs("Erreur réponse trop longue : plus de 1000 octets"),
  };
  expectEach(cases);
}

// A refused long answer and a cut one both give (-7, 0): the transfer tells them apart.
TEST_F(CHttpGet, TheTransferTellsAnAnswerBeyondTheBoundFromACutOne) {
  config->setTORecvDef(300);
  config->setTORecv(300);
  const struct {
    const char* what;
    FaultScript script;
    bool received, tooLong;
  } cases[] = {
      {"at the bound", FaultScript::answer(kOk10), true, false},
      {"cut", FaultScript::answer(kOk10.substr(0, kOk10.size() - 4)), false, false},
      {"announced beyond", FaultScript::answer(FaultScript::httpAnswer("200 OK", "0123456789a")), false, true},
      {"chunks beyond", FaultScript::answer(FaultScript::chunkedAnswer("0123456789a", 4)), false, true},
      {"close-delimited beyond", FaultScript::answer("HTTP/1.1 200 OK\r\n\r\n0123456789a"), false, true},
  };
  CHttp http = client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.setScript(c.script);
    const CHttp::Transfer done = http.downloadData({url(), {}}, {destination(), 10});
    EXPECT_EQ(done.received, c.received);
    EXPECT_EQ(done.tooLong, c.tooLong);
    EXPECT_EQ(done.outcome, c.received ? Outcome::success() : Outcome::failure(code::kAnswerIncomplete));
  }
}

TEST_F(CHttpGet, StatusLineSplitKeepsReadingWithCodeMinus8) {
  server.setScript(FaultScript::pieces(kOk10, {10}));
  ASSERT_EQ(downloadOnce(url(), destination()), 1);
  // The first pass read "HTTP/1.1 2" and found no code yet: no error was logged for it.
  EXPECT_FALSE(log.contains("Erreur code HTTP non obtenu"));
  EXPECT_TRUE(log.contains("lenHeader = 39", "INFO"));
}

// Mended: a write error of the entity's bytes, here when the answer file is closed and its buffer
// written, gives (-1, 0), logged once.
TEST_F(CHttpGet, WriteErrorOnTheFirstEntityBytesEndsTheReception) {
  server.setScript(FaultScript::pieces(FaultScript::httpAnswer("200 OK", std::string(40, 'e')), {45, 50, 55}));
  EXPECT_EQ(downloadOnce(url(), "/dev/full"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_EQ(log.count("Erreur ecriture fichier de reception"), 1u);
  EXPECT_FALSE(log.contains("Erreur fichier corrompu"));
}

// A failed request names its URL (without credentials) and why it failed, once per request; a
// received one adds no such line.
TEST_F(CHttpGet, AFailedRequestIsLoggedWithItsUrlAndItsStatus) {
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const struct {
    const char* name;
    FaultScript script;
    std::string url;
    std::string logged;  // empty: no failure line
  } cases[] = {
      {"not found", FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "missing")),
       base + "/pkg/2.0/inter2_0.zip.003", "(statut HTTP 404) : " + base + "/pkg/2.0/inter2_0.zip.003"},
      {"cut short", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234"),
       base + "/URLVersion?openagent&nom=App&passwd=T44&version=2.0",
       "(codes -7 / 0) : " + base + "/URLVersion?openagent&nom=App&passwd=***&version=2.0"},
      {"received", FaultScript::answer(kOk10), base + "/f", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setScript(c.script);
    log.clear();
    downloadOnce(c.url, destination());
    EXPECT_EQ(log.count("Erreur requête échouée"), c.logged.empty() ? 0u : 1u);
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.contains("Erreur requête échouée " + c.logged, "ERROR"));
      EXPECT_FALSE(log.contains("T44"));
    }
  }
}

TEST_F(CHttpGet, AnswerFileThatCannotBeOpenedGivesMinus1) {
  server.setScript(FaultScript::answer(kOk10));
  const struct {
    std::string path;
    std::string logged;
  } cases[] = {
      {dir.sub("missing/answer"), "Erreur ouverture fichier " + dir.sub("missing/answer") + " en écriture"},
      {"", "Erreur le nom du fichier n'est pas renseigné"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    erreur->setErrorCode(code::kOk, code::kNoDetail);
    EXPECT_EQ(downloadOnce(url(), c.path), 0);
    EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
    EXPECT_TRUE(log.contains(c.logged, "ERROR"));
  }
}

TEST_F(CHttpGet, EachAttemptRewritesTheFileFromItsStart) {
  testsupport::writeFile(destination(), "old content that is longer");
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "new")));
  EXPECT_EQ(downloadOnce(url(), destination()), 1);
  EXPECT_EQ(testsupport::readFile(destination()), "new");
}

}  // namespace

// Reception of answers from the fault-injecting server: status lines, header fragments,
// lengths, early closes, slow and silent peers.
#include <gtest/gtest.h>

#include <chrono>

#include "HttpFixture.h"
#include "support/FaultServer.h"

namespace {

using std::chrono::milliseconds;
using testsupport::FaultScript;
using testsupport::FaultServer;

const std::string kOk10 = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";

FaultScript silentAfter(const std::string& bytes, milliseconds hold = milliseconds(3000)) {
  FaultScript script = FaultScript::answer(bytes);
  script.holdOpen = hold;
  return script;
}

struct GetCase {
  const char* name;
  FaultScript script;
  int32_t bufferSize;
  int32_t result, primary, secondary;
  std::string file;
  const char* logged;  // a message the case must log, or nullptr
};

class CHttpGet : public HttpFixture {
 protected:
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/f"; }
  FaultServer server;
};

TEST_F(CHttpGet, AnswersGiveTheirCodes) {
  const std::string longHeader = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(300, 'x') + "\r\nContent-Length: 4\r\n\r\nbody";
  const std::string hugeHeader = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1100, 'x') + "\r\nContent-Length: 4\r\n\r\nbody";
  const std::string atLimit = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: " +
                              std::string(1023 - 17 - 19 - 7 - 4, 'x') + "\r\n\r\nok";  // header of 1023
  const GetCase cases[] = {
      {"one receive", FaultScript::answer(kOk10), 3000, 1, 1, 0, "0123456789", "Get : SUCCES"},
      {"status line split", FaultScript::pieces(kOk10, {10}), 3000, 1, 1, 0, "0123456789", nullptr},
      {"header over several receives", FaultScript::answer(longHeader), 64, 1, 1, 0, "body",
       "buffer reçu erroné ou fractionné"},
      {"header of 1023 bytes", FaultScript::answer(atLimit), 3000, 1, 1, 0, "ok", nullptr},
      {"entity in pieces from a slow peer", FaultScript::pieces(kOk10, {45, 47, 49}, milliseconds(150)), 3000, 1, 1, 0,
       "0123456789", nullptr},
      {"case-blind length field", FaultScript::answer("HTTP/1.1 200 OK\r\ncontent-length:   5\r\n\r\nabcde"), 3000, 1,
       1, 0, "abcde", nullptr},
      {"authentication marker", FaultScript::answer(FaultScript::httpAnswer("200 OK", "abXXXdef")), 3000, 1, 1, 0,
       "abXXXdef", "Erreur AUTH_NOTE"},
      {"no length, no entity", FaultScript::answer("HTTP/1.1 200 OK\r\n\r\n"), 3000, 1, 1, 0, "", nullptr},
      {"no length with entity", FaultScript::answer("HTTP/1.1 200 OK\r\n\r\nabc"), 3000, 0, -7, 0, "abc",
       "Erreur fichier corrompu"},
      {"more than announced", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd"), 3000, 0, -7, 0,
       "abcd", "Erreur fichier corrompu"},
      {"less than announced", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nabcd"), 3000, 0, -7,
       0, "abcd", "Erreur fichier corrompu"},
      {"time-out inside the entity", silentAfter("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nabcd"), 3000, 0, -7, 0,
       "abcd", "Erreur de recv2 10060"},
      {"not found", FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "missing")), 3000, 0, -10001, 404,
       "", nullptr},
      {"server error", FaultScript::answer(FaultScript::httpAnswer("500 Internal Server Error", "x")), 3000, 0,
       -10001, 500, "", nullptr},
      {"closed without answer", FaultScript::closeAtOnce(), 3000, 0, -7, 0, "", "Erreur Pas de retour de recv1"},
      {"silent peer", silentAfter(""), 3000, 0, -10002, 10060, "", "erreur de recv1 10060"},
      // Mended: the header phase ends when the peer closes before the blank line.
      {"closed inside the header", FaultScript::answer("HTTP/1.1 200 OK\r\nContent-Len"), 3000, 0, -7, 0, "",
       "Erreur connexion fermée avant la fin de l'entête"},
      {"closed inside the status line", FaultScript::answer("HTTP/1.1 2"), 3000, 0, -7, 0, "",
       "Erreur connexion fermée avant la fin de l'entête"},
      // Mended: a header of 1024 bytes or more is refused.
      {"header of 1024 bytes or more", FaultScript::answer(hugeHeader), 3000, 0, -8, 0, "", "Erreur entête HTTP trop long"},
      {"long header over small receives", FaultScript::answer(hugeHeader), 100, 0, -8, 0, "",
       "Erreur entête HTTP trop long"},
      {"no status line in 1024 bytes", FaultScript::answer(std::string(1500, 'z')), 3000, 0, -8, 0, "",
       "Erreur entête HTTP trop long"},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.name);
    config->setTORecvDef(300);
    config->setHttpBufferSize(c.bufferSize);
    server.setScript(c.script);
    log.clear();
    erreur->setErrorCode(1, 0);
    CHttp http;
    EXPECT_EQ(http.downloadData(url(), destination(), 0), c.result);
    EXPECT_STATUS(c.primary, c.secondary);
    EXPECT_EQ(testsupport::readFile(destination()), c.file);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
  }
}

TEST_F(CHttpGet, StatusLineSplitKeepsReadingWithCodeMinus8) {
  server.setScript(FaultScript::pieces(kOk10, {10}));
  CHttp http;
  ASSERT_EQ(http.downloadData(url(), destination(), 0), 1);
  // The first pass read "HTTP/1.1 2" and found no code yet: no error was logged for it.
  EXPECT_FALSE(log.contains("Erreur code HTTP non obtenu"));
  EXPECT_TRUE(log.contains("lenHeader = 39", "INFO"));
}

// Mended: a write error on the first entity bytes ends the reception at once with (-1, 0).
TEST_F(CHttpGet, WriteErrorOnTheFirstEntityBytesEndsTheReception) {
  server.setScript(FaultScript::pieces(FaultScript::httpAnswer("200 OK", std::string(40, 'e')), {45, 50, 55}));
  CHttp http;
  EXPECT_EQ(http.downloadData(url(), "/dev/full", 0), 0);
  EXPECT_STATUS(-1, 0);
  EXPECT_EQ(log.count("Erreur ecriture fichier de reception"), 1u);
  EXPECT_FALSE(log.contains("Erreur fichier corrompu"));
}

TEST_F(CHttpGet, AnswerFileThatCannotBeOpenedGivesMinus1) {
  server.setScript(FaultScript::answer(kOk10));
  CHttp http;
  EXPECT_EQ(http.downloadData(url(), dir.sub("missing/answer"), 0), 0);
  EXPECT_STATUS(-1, 0);
  EXPECT_TRUE(log.contains("Erreur ouverture fichier " + dir.sub("missing/answer") + " en écriture", "ERROR"));
  erreur->setErrorCode(1, 0);
  EXPECT_EQ(http.downloadData(url(), "", 0), 0);
  EXPECT_STATUS(-1, 0);
  EXPECT_TRUE(log.contains("Erreur le nom du fichier n'est pas renseigné", "ERROR"));
}

TEST_F(CHttpGet, EachAttemptRewritesTheFileFromItsStart) {
  testsupport::writeFile(destination(), "old content that is longer");
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "new")));
  CHttp http;
  EXPECT_EQ(http.downloadData(url(), destination(), 0), 1);
  EXPECT_EQ(testsupport::readFile(destination()), "new");
}

}  // namespace

// The steps of a reception, each alone: the header reader over the fault server, the entity
// reader into an answer file, and the answer file with its failures (/dev/full).
#include "http/Reception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "HttpFixture.h"
#include "http/AnswerFile.h"
#include "http/TcpStage.h"
#include "support/FaultServer.h"

namespace {

using ondravel::http::TcpStage;
using testsupport::FaultScript;
using testsupport::FaultServer;

const std::string kOk10 = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";

class Reception : public HttpFixture {
 protected:
  // A connection to the server whose script starts answering at once.
  TcpStage connectedTo(FaultScript script) {
    script.readRequest = false;
    server.setScript(std::move(script));
    return TcpStage(testsupport::connectedSocket(server.port(), 2000));
  }
  // The head of an accepted answer whose entity, all still to come, has this Content-Length.
  static reception::AnswerHead announcing(int64_t length) {
    reception::AnswerHead head;
    head.outcome = Outcome::success();
    head.status = 200;
    head.framing = httptext::Framing::Length;
    head.announcedLength = length;
    return head;
  }
  FaultServer server;
};

TEST_F(Reception, TheHeaderReaderStopsAtTheHeaderAndTheEntityReaderTakesTheRest) {
  TcpStage socket = connectedTo(FaultScript::pieces(kOk10, {10, 30, 45}));
  const reception::AnswerHead head = reception::readHeader(socket, 16);
  ASSERT_TRUE(head.outcome.ok());
  EXPECT_EQ(head.announcedLength, 10);
  ASSERT_LE(head.entityStart.size(), 10u);
  EXPECT_EQ(head.entityStart, std::string("0123456789").substr(0, head.entityStart.size()));

  AnswerFile file;
  ASSERT_TRUE(file.open(destination()).ok());
  EXPECT_TRUE(reception::receiveEntity(socket, reception::Limits{16}, file, head).ok());
  EXPECT_EQ(file.written(), 10);
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(testsupport::readFile(destination()), "0123456789");
}

// A stage over the connection that notes how many bytes each receive asks for.
class NotedReceives : public Connection {
 public:
  explicit NotedReceives(Connection& below) : m_below(below) {}
  Outcome open() override { return m_below.open(); }
  bool valid() const override { return m_below.valid(); }
  bool sendAll(const char* data, size_t size) override { return m_below.sendAll(data, size); }
  int32_t receive(char* buffer, size_t size, const platform::Deadline& until) override {
    asked.push_back(size);
    return m_below.receive(buffer, size, until);
  }
  uint32_t receiveTimeout() const override { return m_below.receiveTimeout(); }
  bool close() override { return m_below.close(); }
  bool renew(uint32_t receiveTimeoutMs, platform::Interruption interrupted) override {
    return m_below.renew(receiveTimeoutMs, std::move(interrupted));
  }
  platform::Socket releaseSocket() override { return m_below.releaseSocket(); }
  std::vector<size_t> asked;

 private:
  Connection& m_below;
};

TEST(ReceptionLimits, TheEntityIsReceivedInAtLeast64KiBWhateverTheBufferSize) {
  struct Case {
    size_t bufferSize;
    size_t entityReceive;
  };
  const Case cases[] = {{1, 65536}, {3000, 65536}, {65535, 65536}, {65536, 65536}, {65537, 65537}, {1 << 24, 1 << 24}};
  for (const Case& c : cases)
    EXPECT_EQ(reception::Limits{c.bufferSize}.entityReceive(), c.entityReceive) << c.bufferSize;
}

// HTTP_BUFFER_SIZE still sizes the header's receives; the entity's ask for 64 KiB.
TEST_F(Reception, TheHeaderIsReceivedAtTheBufferSizeAndTheEntityIn64KiB) {
  const std::string entity(300000, 'e');
  TcpStage tcp = connectedTo(FaultScript::answer(FaultScript::httpAnswer("200 OK", entity)));
  NotedReceives socket(tcp);
  AnswerFile file;
  ASSERT_TRUE(file.open(destination()).ok());
  EXPECT_TRUE(reception::receiveAnswer(socket, reception::Limits{3000}, file).ok());
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(testsupport::readFile(destination()), entity);
  ASSERT_GE(socket.asked.size(), 2u);
  EXPECT_EQ(socket.asked.front(), 3000u);
  EXPECT_EQ(socket.asked.back(), 65536u);
  EXPECT_LE(socket.asked.size(), 1u + entity.size() / 3000) << "the entity's receives are larger than 3000 bytes";
}

TEST_F(Reception, TheHeaderReaderGivesTheStatusOtherThan200AndLeavesTheEntity) {
  TcpStage socket = connectedTo(FaultScript::answer(FaultScript::httpAnswer("404 Not Found", "missing")));
  const reception::AnswerHead head = reception::readHeader(socket, 3000);
  EXPECT_EQ(head.outcome, Outcome::failure(code::kHttpStatus, 404));
  EXPECT_TRUE(head.entityStart.empty());
}

TEST_F(Reception, TheHeaderReaderRefusesAHeaderBeyondItsLimitWhateverTheReceives) {
  const std::string hugeHeader = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1100, 'x') + "\r\n\r\n";
  for (size_t bufferSize : {size_t{100}, size_t{3000}}) {
    SCOPED_TRACE(bufferSize);
    TcpStage socket = connectedTo(FaultScript::answer(hugeHeader));
    EXPECT_EQ(reception::readHeader(socket, bufferSize).outcome, Outcome::failure(code::kNoHttpStatus));
  }
}

// The file is written when its buffer is full: the receive that overflows it meets the error.
TEST_F(Reception, TheEntityReaderStopsAtTheFirstWriteErrorOfItsFile) {
  constexpr size_t kBuffered = AnswerFile::kStreamBuffer;
  TcpStage socket = connectedTo(
      FaultScript::pieces(std::string(2 * kBuffered, 'e'), {kBuffered + 10}, std::chrono::milliseconds(300)));
  AnswerFile full;
  ASSERT_TRUE(full.open("/dev/full").ok());
  EXPECT_EQ(reception::receiveEntity(socket, reception::Limits{3000}, full, announcing(2 * kBuffered)),
            Outcome::failure(code::kAnswerNotStored));
  // The receive that overflowed the buffer was counted, then nothing more was received.
  EXPECT_GT(full.written(), static_cast<int64_t>(kBuffered));
  EXPECT_LE(full.written(), static_cast<int64_t>(kBuffered + 3000));
  EXPECT_EQ(log.count("Erreur ecriture fichier de reception"), 1u);
  EXPECT_TRUE(full.close().ok());  // the failure was given once
  EXPECT_EQ(log.count("Erreur ecriture fichier de reception"), 1u);
}

// A few bytes, then a stall far longer than the file's buffer may hold them: their write, due
// while the receive waits, fails there, not at the end of the stall.
TEST_F(Reception, TheEntityReaderMeetsTheWriteErrorOfAStalledEntityWhileItWaits) {
  FaultScript script = FaultScript::answer("first bytes");
  script.readRequest = false;
  script.holdOpen = std::chrono::milliseconds(60000);
  server.setScript(script);
  TcpStage socket(testsupport::connectedSocket(server.port(), 60000));
  AnswerFile full;
  ASSERT_TRUE(full.open("/dev/full").ok());
  EXPECT_EQ(reception::receiveEntity(socket, reception::Limits{3000}, full, announcing(100)),
            Outcome::failure(code::kAnswerNotStored));
  EXPECT_EQ(full.written(), 11);
  EXPECT_EQ(log.count("Erreur ecriture fichier de reception"), 1u);
  EXPECT_TRUE(full.close().ok());  // the failure was given once
}

TEST_F(Reception, TheEntityReaderReceivesNothingWhenNoEntityIsAnnounced) {
  TcpStage socket = connectedTo(FaultScript::answer("never read"));
  AnswerFile file;
  ASSERT_TRUE(file.open(destination()).ok());
  EXPECT_TRUE(reception::receiveEntity(socket, reception::Limits{3000}, file, announcing(0)).ok());
  EXPECT_EQ(file.written(), 0);
}

TEST_F(Reception, TheAnswerFileGivesMinus1ForEachOfItsFailures) {
  const Outcome notStored = Outcome::failure(code::kAnswerNotStored);
  AnswerFile unnamed;
  EXPECT_EQ(unnamed.open(""), notStored);
  const long missingName = log.indexOf("Erreur le nom du fichier n'est pas renseigné");
  ASSERT_GE(missingName, 0);
  EXPECT_GT(log.indexOf("Erreur ouverture fichier  en écriture"), missingName);

  AnswerFile unopenable;
  EXPECT_EQ(unopenable.open(dir.sub("missing/answer")), notStored);

  // What fits in the buffer fails when the file is closed, as a write; more fails at once.
  AnswerFile full;
  ASSERT_TRUE(full.open("/dev/full").ok());
  EXPECT_TRUE(full.write("", 0).ok());
  EXPECT_TRUE(full.write("x", 1).ok());
  log.clear();
  EXPECT_EQ(full.close(), notStored);
  EXPECT_EQ(log.count("Erreur ecriture fichier de reception"), 1u);

  AnswerFile overflowing;
  ASSERT_TRUE(overflowing.open("/dev/full").ok());
  const std::string beyond(AnswerFile::kStreamBuffer + 1, 'x');
  EXPECT_EQ(overflowing.write(beyond.data(), beyond.size()), notStored);
  EXPECT_TRUE(overflowing.close().ok());
}

}  // namespace

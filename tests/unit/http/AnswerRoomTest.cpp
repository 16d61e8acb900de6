// A part's file and the room of its file system: a full disk is the file's failure (-1) with its
// path, never an answer the server cut short (-7); a part is refused before it is read when its
// announced length would leave less than the reserve free, and given up as soon as an entity of
// no (or a false) length takes the room below it. Agent answers are short and bounded: only the
// file's own failures apply to them.
#include <gtest/gtest.h>

#include <filesystem>

#include "HttpFixture.h"
#include "platform/FreeSpace.h"
#include "support/FaultServer.h"
#include "support/TinyFileSystem.h"

namespace {

using testsupport::FaultScript;
using testsupport::FaultServer;

constexpr size_t kMebibyte = size_t{1} << 20;
// Above the reserve by 8 MiB: an entity of 12 MiB fits the file system, not the reserve.
constexpr unsigned kTinyMebibytes = static_cast<unsigned>(platform::kReservedBytes >> 20) + 8;
// Made by the tests that send it, not when the program starts: every test of this program runs
// in a process of its own, which would build it otherwise.
std::string entity() { return std::string(12 * kMebibyte, 'e'); }

// The answer sent in pieces of 1 MiB, so that the client receives while the server still sends.
FaultScript inMebibytes(const std::string& answer) {
  std::vector<size_t> cuts;
  for (size_t at = kMebibyte; at < answer.size(); at += kMebibyte) cuts.push_back(at);
  return FaultScript::pieces(answer, cuts, std::chrono::milliseconds(1));
}

class AnswerRoom : public HttpFixture {
 protected:
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/part"; }
  FaultServer server;
};

TEST_F(AnswerRoom, AFullDiskInsideAnAnnouncedEntityIsTheFilesFailureWithItsPath) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  // Beyond the file's buffer: the write fails while the entity still comes.
  server.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", std::string(600000, 'e'))));
  EXPECT_EQ(downloadOnce(url(), "/dev/full"), 0);
  EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
  EXPECT_TRUE(log.contains("Erreur ecriture fichier de reception '/dev/full' : disque plein (errno ", "ERROR"));
  EXPECT_FALSE(log.contains("Erreur fichier corrompu"));
}

struct RoomCase {
  const char* name;
  std::string (*answer)();  // made when the case runs
  bool received;
  const char* logText;  // the refusal's line, when the part is refused
  size_t mostWritten;   // the most the part file may hold at the end
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.name; }

class AnswerRoomCases : public AnswerRoom, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(AnswerRoomCases, APartKeepsTheReserveOfItsFileSystemFree) {
  testsupport::TinyFileSystem tiny(dir.sub("tiny"), kTinyMebibytes);
  if (!tiny.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const RoomCase& c = GetParam();
  server.setScript(inMebibytes(c.answer()));
  const std::string part = dir.sub("tiny/inter1.tmp");
  EXPECT_EQ(downloadOnce(url(), part), c.received ? 1 : 0);
  if (c.received) {
    EXPECT_STATUS(code::kOk, code::kNoDetail);
  } else {
    EXPECT_STATUS(code::kAnswerNotStored, code::kNoDetail);
    EXPECT_TRUE(log.contains("Erreur place insuffisante pour '" + part + "' : ", "ERROR"));
    EXPECT_TRUE(log.contains(c.logText, "ERROR")) << c.logText;
    EXPECT_TRUE(log.contains("réserve de " + std::to_string(platform::kReservedBytes) + " octets"));
  }
  EXPECT_LE(std::filesystem::file_size(part), c.mostWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, AnswerRoomCases,
    ::testing::Values(
        // Refused at its header: not one byte of it is written.
        RoomCase{
            "ALengthBeyondTheRoom",
            [] { return "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n" + std::string(3 * kMebibyte, 'e'); },
            false, "1000000000000 octets annoncés", 0},
        // Given up once the room falls below the reserve, within a check and the file's buffer.
        RoomCase{"AChunkedEntityThatOutgrowsTheReserve", [] { return FaultScript::chunkedAnswer(entity(), 65536); },
                 false, "octets reçus", 10 * kMebibyte},
        RoomCase{"AnEntityUntilTheCloseThatOutgrowsTheReserve", [] { return "HTTP/1.1 200 OK\r\n\r\n" + entity(); },
                 false, "octets reçus", 10 * kMebibyte},
        RoomCase{"ALengthWithinTheRoom",
                 [] { return FaultScript::httpAnswer("200 OK", std::string(4 * kMebibyte, 'e')); }, true, "",
                 4 * kMebibyte}),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// An agent's answer is bounded by its own capacity and holds no reserve: it fits where a part
// would not.
TEST_F(AnswerRoom, AnAgentsAnswerIsHeldToItsCapacityNotToTheReserve) {
  testsupport::TinyFileSystem tiny(dir.sub("tiny"), kTinyMebibytes);
  if (!tiny.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string answer = entity();
  server.setScript(inMebibytes(FaultScript::httpAnswer("200 OK", answer)));
  // The bound of an agent's answer (agents::kMaxAnswerBytes).
  EXPECT_EQ(downloadOnce(url(), dir.sub("tiny/inter0.tmp"), int64_t{16} << 20), 1);
  EXPECT_EQ(std::filesystem::file_size(dir.sub("tiny/inter0.tmp")), answer.size());
}

}  // namespace

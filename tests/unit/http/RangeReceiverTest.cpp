// Ranges of a file in one request: what is asked (one Range field), what a 206 brings (one range,
// or a multipart/byteranges body), each byte handed at its offset once read back from disk, and
// the answers that are not the ranges asked for; against nginx and scripted answers.
#include "http/RangeReceiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "HttpFixture.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace {

using ondravel::ByteRange;
using ondravel::http::RangeReceiver;
using testsupport::FaultScript;
using testsupport::FaultServer;
using testsupport::NginxServer;

// Bytes that differ from offset to offset, so that a byte at a wrong place shows.
std::string fileBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The file rebuilt from what the writer is given: bytes outside the ranges stay '\0'.
struct Rebuilt {
  explicit Rebuilt(size_t size) : bytes(size, '\0') {}
  RangeReceiver::Writer writer() {
    return [this](uint64_t offset, const char* data, size_t size) {
      if (offset + size > bytes.size()) return false;
      bytes.replace(offset, size, data, size);
      written += size;
      return true;
    };
  }
  std::string bytes;
  uint64_t written = 0;
};

// The file with only the ranges' bytes kept.
std::string onlyRanges(const std::string& file, const std::vector<ByteRange>& ranges) {
  std::string kept(file.size(), '\0');
  for (const ByteRange& range : ranges) kept.replace(range.first, range.size(), file, range.first, range.size());
  return kept;
}

std::string rangeText(const ByteRange& range, uint64_t total) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(total);
}

// A multipart/byteranges answer of these parts (range, its bytes), as nginx writes one.
std::string multipart(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& end = "") {
  std::string body;
  for (const auto& [range, bytes] : parts)
    body += "\r\n--B0\r\nContent-Type: application/octet-stream\r\nContent-Range: " + range + "\r\n\r\n" + bytes;
  body += end.empty() ? "\r\n--B0--\r\n" : end;
  return "HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=B0\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class RangeReceiverTest : public HttpFixture {
 protected:
  // The ranges of the file at url into the sink, by a client of its own or by http.
  CHttp::Transfer fetch(const std::string& url, RangeReceiver& receiver) {
    CHttp http = client();
    return fetch(http, url, receiver);
  }
  CHttp::Transfer fetch(CHttp& http, const std::string& url, RangeReceiver& receiver) const {
    return http.downloadData({url, {}}, {dir.sub("ranges.tmp")}, CHttp::kAttempts, &receiver);
  }
  bool deliver(const RangeReceiver& receiver, Rebuilt& rebuilt, std::string& why) const {
    return receiver.deliver(dir.sub("ranges.tmp"), rebuilt.writer(), why);
  }
};

TEST(RangeReceiver, AsksForEveryRangeInOneField) {
  const RangeReceiver receiver({{0, 9}, {100, 199}, {4096, 4096}}, 5000);
  EXPECT_EQ(receiver.requestLines(), std::vector<std::string>{"Range: bytes=0-9,100-199,4096-4096"});
}

// nginx answers one range with its bytes, several with a multipart body; one request each, on
// the kept connection.
TEST_F(RangeReceiverTest, NginxAnswersTheRangesAndEachByteLandsAtItsOffset) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  const std::string file = fileBytes(600 * 1024);
  NginxServer nginx;
  nginx.addFile("pkg/v.zck", file);
  nginx.start();
  std::vector<ByteRange> many;
  for (uint64_t i = 0; i < 64; ++i) many.push_back({i * 9000 + 17, i * 9000 + 17 + i * 31});
  const struct {
    const char* what;
    std::vector<ByteRange> ranges;
  } rows[] = {
      {"one range", {{1000, 300000}}},
      {"the file's last byte", {{file.size() - 1, file.size() - 1}}},
      {"three ranges", {{0, 0}, {5000, 5999}, {500000, file.size() - 1}}},
      {"64 ranges", many},
  };
  CHttp http = client();
  for (const auto& row : rows) {
    RangeReceiver receiver(row.ranges, file.size());
    const CHttp::Transfer transfer = fetch(http, nginx.url("/pkg/v.zck"), receiver);
    ASSERT_TRUE(transfer.received) << row.what;
    Rebuilt rebuilt(file.size());
    std::string why;
    EXPECT_TRUE(deliver(receiver, rebuilt, why)) << row.what << ": " << why;
    EXPECT_TRUE(rebuilt.bytes == onlyRanges(file, row.ranges)) << row.what;
  }
  const std::vector<testsupport::AccessEntry> entries = nginx.waitForAccessLog(std::size(rows));
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].status, 206) << rows[i].what;
    EXPECT_EQ(entries[i].range, RangeReceiver(rows[i].ranges, file.size()).requestLines().front().substr(7));
    EXPECT_EQ(entries[i].connection, entries.front().connection) << rows[i].what;
  }
}

// With ranges off, nginx sends the whole file: the request is settled at its header, with no
// other attempt, and the caller reads why.
TEST_F(RangeReceiverTest, ANginxWithoutRangesSettlesTheRequestAtOnce) {
  if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
  const std::string file = fileBytes(64 * 1024);
  NginxServer nginx;
  nginx.addFile("pkg/v.zck", file);
  const std::string http = dir.sub("http.conf"), server = dir.sub("server.conf");
  testsupport::writeFile(http, "");
  testsupport::writeFile(server, "max_ranges 0;\n");
  nginx.includeConfiguration(http, server);
  nginx.start();
  RangeReceiver receiver({{0, 99}, {1000, 1999}}, file.size());
  const CHttp::Transfer transfer = fetch(nginx.url("/pkg/v.zck"), receiver);
  EXPECT_FALSE(transfer.received);
  EXPECT_EQ(transfer.outcome, Outcome::failure(code::kHttpStatus, 200));
  EXPECT_TRUE(receiver.settled());
  EXPECT_NE(receiver.refusal().find("ignore les plages (200)"), std::string::npos) << receiver.refusal();
  const auto entries = nginx.waitForAccessLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front().status, 200);
}

// A reset in the middle of the body is transient: the next attempt asks for the same ranges.
TEST_F(RangeReceiverTest, ABodyCutByAResetIsAskedForAgain) {
  const std::string file = fileBytes(4000);
  const std::vector<ByteRange> ranges = {{10, 19}, {3000, 3999}};
  const std::string answer = multipart({{rangeText(ranges[0], file.size()), file.substr(10, 10)},
                                        {rangeText(ranges[1], file.size()), file.substr(3000, 1000)}});
  FaultScript cut = FaultScript::answer(answer.substr(0, answer.size() / 2));
  cut.reset = true;
  FaultServer server;
  server.setScripts({cut, FaultScript::answer(answer)});
  RangeReceiver receiver(ranges, file.size());
  ASSERT_TRUE(fetch("http://" + server.address() + "/v.zck", receiver).received);
  Rebuilt rebuilt(file.size());
  std::string why;
  EXPECT_TRUE(deliver(receiver, rebuilt, why)) << why;
  EXPECT_TRUE(rebuilt.bytes == onlyRanges(file, ranges));
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests)
    EXPECT_NE(request.find("\r\nRange: bytes=10-19,3000-3999\r\n"), std::string::npos) << request;
}

// Answers that are not the ranges asked for: refused at their header (settled), or once read
// back, with why.
TEST_F(RangeReceiverTest, AnswersThatAreNotTheRangesAreRefused) {
  const std::string file = fileBytes(4000);
  const std::vector<ByteRange> ranges = {{10, 19}, {3000, 3999}};
  const std::string first = file.substr(10, 10), second = file.substr(3000, 1000);
  const std::string firstRange = rangeText(ranges[0], file.size()), secondRange = rangeText(ranges[1], file.size());
  const struct {
    const char* what;
    std::string answer;
    const char* refusal;  // at the header, settling the request; "" when the entity is received
    const char* why;      // of the delivery; "" when it holds
  } rows[] = {
      {"both parts", multipart({{firstRange, first}, {secondRange, second}}), "", ""},
      {"one part covering both", multipart({{rangeText({0, 3999}, file.size()), file}}), "", ""},
      {"one range covering both",
       FaultScript::httpAnswer("206 Partial Content", file, "Content-Range: " + rangeText({0, 3999}, 4000) + "\r\n"),
       "", ""},
      {"a part missing", multipart({{firstRange, first}}), "", "plage demandée absente"},
      {"a part of another file", multipart({{firstRange, first}, {"bytes 3000-3999/5000", second}}), "",
       "partie sans plage du fichier"},
      {"a part longer than its range", multipart({{firstRange, first + "xx"}, {secondRange, second}}), "",
       "partie plus longue que sa plage"},
      {"a body without its closing delimiter", multipart({{firstRange, first}, {secondRange, second}}, "\r\n"), "",
       "partie plus longue que sa plage ou réponse coupée"},
      {"a body of no part", multipart({}, "nothing\r\n"), "", "réponse aux plages sans partie"},
      {"a single range of another file",
       FaultScript::httpAnswer("206 Partial Content", first, "Content-Range: bytes 10-19/5000\r\n"),
       "sans plage du fichier", ""},
      {"a 206 of neither form", FaultScript::httpAnswer("206 Partial Content", first), "sans plage du fichier", ""},
      {"the whole file", FaultScript::httpAnswer("200 OK", file), "ignore les plages (200)", ""},
  };
  for (const auto& row : rows) {
    FaultServer server;
    server.setScript(FaultScript::answer(row.answer));
    RangeReceiver receiver(ranges, file.size());
    const CHttp::Transfer transfer = fetch("http://" + server.address() + "/v.zck", receiver);
    EXPECT_EQ(server.requests().size(), 1u) << row.what;
    if (*row.refusal) {
      EXPECT_FALSE(transfer.received) << row.what;
      EXPECT_TRUE(receiver.settled()) << row.what;
      EXPECT_NE(receiver.refusal().find(row.refusal), std::string::npos) << row.what << ": " << receiver.refusal();
      continue;
    }
    ASSERT_TRUE(transfer.received) << row.what;
    EXPECT_FALSE(receiver.settled()) << row.what;
    Rebuilt rebuilt(file.size());
    std::string why;
    const bool delivered = deliver(receiver, rebuilt, why);
    EXPECT_EQ(delivered, !*row.why) << row.what << ": " << why;
    if (!delivered) {
      EXPECT_NE(why.find(row.why), std::string::npos) << row.what << ": " << why;
      continue;
    }
    EXPECT_EQ(rebuilt.bytes.substr(10, 10), first) << row.what;
    EXPECT_EQ(rebuilt.bytes.substr(3000), second) << row.what;
  }
}

// Bytes the writer refuses fail the delivery.
TEST_F(RangeReceiverTest, AWriterThatRefusesFailsTheDelivery) {
  const std::string file = fileBytes(100);
  FaultServer server;
  server.setScript(FaultScript::answer(
      FaultScript::httpAnswer("206 Partial Content", file.substr(0, 10), "Content-Range: bytes 0-9/100\r\n")));
  RangeReceiver receiver({{0, 9}}, file.size());
  ASSERT_TRUE(fetch("http://" + server.address() + "/v.zck", receiver).received);
  std::string why;
  EXPECT_FALSE(receiver.deliver(
      dir.sub("ranges.tmp"), [](uint64_t, const char*, size_t) { return false; }, why));
  EXPECT_NE(why.find("écriture des plages reçues impossible"), std::string::npos) << why;
}

}  // namespace

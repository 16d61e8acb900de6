// Entities beyond 2 GiB: a version part may be that large, and its byte counts must neither
// overflow nor be cut to 32 bits.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "HttpFixture.h"
#include "http/AnswerFile.h"
#include "http/EntityDecoder.h"
#include "http/HttpText.h"

namespace {

class CHttpLargeEntity : public HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    ASSERT_TRUE(sink.open("/dev/null").ok());
  }
  AnswerFile sink;
};

// The entity is whole at its announced length past 2 GiB, not before: its count never wraps.
TEST_F(CHttpLargeEntity, LaterEntityBytesCountOnPastTwoGibibytes) {
  constexpr int64_t kAnnounced = int64_t{INT32_MAX} + 90;
  const std::vector<char> chunk(size_t{8} << 20);
  ondravel::http::EntityDecoder decoder(httptext::Framing::Length, kAnnounced);
  int64_t given = 0;
  while (given + static_cast<int64_t>(chunk.size()) < kAnnounced) {
    ASSERT_TRUE(decoder.take(chunk.data(), chunk.size(), sink).ok());
    given += static_cast<int64_t>(chunk.size());
    ASSERT_FALSE(decoder.whole()) << given;
  }
  ASSERT_TRUE(decoder.take(chunk.data(), static_cast<size_t>(kAnnounced - given - 1), sink).ok());
  EXPECT_FALSE(decoder.whole());
  ASSERT_TRUE(decoder.take(chunk.data(), 1, sink).ok());
  EXPECT_TRUE(decoder.whole());
  EXPECT_EQ(sink.written(), kAnnounced);
  EXPECT_TRUE(decoder.settle(Outcome::success(), false).ok());
}

TEST_F(CHttpLargeEntity, AContentLengthBeyondThirtyTwoBitsIsReadWhole) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6000000000\r\n\r\nab";
  std::string header;
  const int32_t headerLength = httptext::extractHeader(answer.data(), static_cast<int32_t>(answer.size()), header);
  ASSERT_GT(headerLength, 0);
  EXPECT_EQ(httptext::entityFields(header).length, 6000000000);
  EXPECT_EQ(static_cast<int32_t>(answer.size()) - headerLength, 2);
}

}  // namespace

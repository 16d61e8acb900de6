// Entities beyond 2 GiB: a version part may be that large, and its byte counts must neither
// overflow nor be cut to 32 bits.
#include <gtest/gtest.h>

#include <climits>

#include "HttpFixture.h"
#include "http/AnswerFile.h"
#include "http/HttpText.h"
#include "http/Reception.h"

namespace {

class CHttpLargeEntity : public HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    ASSERT_TRUE(sink.open("/dev/null").ok());
  }
  AnswerFile sink;
};

TEST_F(CHttpLargeEntity, LaterEntityBytesCountOnPastTwoGibibytes) {
  const char chunk[100] = {};
  int64_t later = INT32_MAX - 10;
  EXPECT_TRUE(reception::takeEntityBytes(chunk, sizeof chunk, sink, later).ok());
  EXPECT_EQ(later, int64_t{INT32_MAX} + 90);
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

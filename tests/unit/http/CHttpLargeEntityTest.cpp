// Entities beyond 2 GiB: a version part may be that large, and its byte counts must neither
// overflow nor be cut to 32 bits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>

#include "HttpFixture.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class CHttpLargeEntity : public HttpFixture {
 protected:
  std::unique_ptr<std::FILE, FileCloser> sink{std::fopen("/dev/null", "wb")};
  CHttp http;
};

TEST_F(CHttpLargeEntity, LaterEntityBytesCountOnPastTwoGibibytes) {
  ASSERT_TRUE(sink);
  const char chunk[100] = {};
  int64_t later = INT32_MAX - 10;
  EXPECT_EQ(http.getHttpRestEntity(chunk, sizeof chunk, sink.get(), later), 1);
  EXPECT_EQ(later, int64_t{INT32_MAX} + 90);
}

TEST_F(CHttpLargeEntity, AContentLengthBeyondThirtyTwoBitsIsReadWhole) {
  ASSERT_TRUE(sink);
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6000000000\r\n\r\nab";
  int64_t announced = 0, first = 0;
  EXPECT_EQ(http.getHttpHeaderAndEntity(answer.data(), static_cast<int32_t>(answer.size()), sink.get(), announced, first),
            CHttp::HeaderOutcome::Done);
  EXPECT_EQ(announced, 6000000000);
  EXPECT_EQ(first, 2);
}

}  // namespace

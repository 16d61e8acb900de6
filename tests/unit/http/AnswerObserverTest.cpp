// The bytes an answer file holds, as its observer sees them: written ones, the ones a file opened
// at its end held (read once, not again by an attempt that goes on from them), none after a restart.
#include <gtest/gtest.h>

#include <string>

#include "HttpFixture.h"
#include "http/AnswerFile.h"
#include "http/ByteObserver.h"

namespace {

// Keeps what it observes, and counts its restarts.
class KeptBytes : public ByteObserver {
 public:
  int64_t observed() const override { return static_cast<int64_t>(bytes.size()); }
  void observe(const char* data, size_t count) override { bytes.append(data, count); }
  void restart() override {
    bytes.clear();
    ++restarts;
  }
  std::string bytes;
  int restarts = 0;
};

class AnswerObserver : public HttpFixture {
 protected:
  // Writes text through a file opened from `from`, and closes it.
  void writeThrough(AnswerFile& file, AnswerFile::Opening from, const std::string& text) {
    ASSERT_TRUE(file.open(destination(), from).ok());
    ASSERT_TRUE(file.write(text.data(), text.size()).ok());
    ASSERT_TRUE(file.close().ok());
  }
  KeptBytes kept;
};

TEST_F(AnswerObserver, SeesEveryByteWrittenFromTheStart) {
  testsupport::writeFile(destination(), "old bytes");
  AnswerFile file(AnswerFile::kUnbounded, &kept);
  writeThrough(file, AnswerFile::Opening::Start, "new");
  EXPECT_EQ(kept.bytes, "new");
  EXPECT_EQ(kept.restarts, 1);
  EXPECT_EQ(testsupport::readFile(destination()), kept.bytes);
}

TEST_F(AnswerObserver, AFileOpenedAtItsEndHasItsHeldBytesObservedOnce) {
  testsupport::writeFile(destination(), std::string(300000, 'h'));
  AnswerFile first(AnswerFile::kUnbounded, &kept);
  writeThrough(first, AnswerFile::Opening::End, "rest");
  EXPECT_EQ(kept.bytes, std::string(300000, 'h') + "rest");
  EXPECT_EQ(kept.restarts, 1);
  // The next attempt goes on from what the observer saw: nothing is read again.
  AnswerFile second(AnswerFile::kUnbounded, &kept);
  writeThrough(second, AnswerFile::Opening::End, "more");
  EXPECT_EQ(kept.restarts, 1);
  EXPECT_EQ(kept.bytes, testsupport::readFile(destination()));
}

TEST_F(AnswerObserver, AFileThatHoldsOtherBytesThanObservedIsReadAgain) {
  kept.bytes = "seen elsewhere";
  testsupport::writeFile(destination(), "held");
  AnswerFile file(AnswerFile::kUnbounded, &kept);
  writeThrough(file, AnswerFile::Opening::End, "!");
  EXPECT_EQ(kept.bytes, "held!");
  EXPECT_EQ(kept.restarts, 1);
}

TEST_F(AnswerObserver, ARestartForgetsTheHeldBytesAndARefusedWriteIsNotObserved) {
  testsupport::writeFile(destination(), "held");
  AnswerFile file(8, &kept);
  ASSERT_TRUE(file.open(destination(), AnswerFile::Opening::End).ok());
  EXPECT_EQ(kept.bytes, "held");
  ASSERT_TRUE(file.restart().ok());
  EXPECT_EQ(kept.bytes, "");
  ASSERT_TRUE(file.write("12345678", 8).ok());
  EXPECT_FALSE(file.write("9", 1).ok()) << "beyond the capacity";
  EXPECT_EQ(kept.bytes, "12345678");
  EXPECT_TRUE(file.close().ok());
}

}  // namespace

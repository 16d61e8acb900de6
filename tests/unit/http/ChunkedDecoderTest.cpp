// The chunked decoder alone: the same entity from any cut of the bytes, and the end of the
// framing found exactly.
#include "http/ChunkedDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three chunks of 4, 6 and 14 (E) bytes, with a quoted extension, blanks before another, an
// upper-case digit and a two-line trailer. The third chunk holds CR LF CR LF as data, so a decoder
// that searched for line ends instead of counting bytes would stop too early.
const std::string kChunks =
    "4\r\nWiki\r\n6;a=\"b\"\r\npedia \r\nE\t ;x\r\nin \r\n\r\nchunks.\r\n0;end\r\nX-T: 1\r\nY: 2\r\n\r\n";
const std::string kEntity = "Wikipedia in \r\n\r\nchunks.";

// Both extremes are included: at cut 0 the first call gets no bytes and stays Open; at the full
// size the second gets none and still answers Done. One byte short is Open, as the last LF is
// missing.
TEST(ChunkedDecoder, EveryCutInTwoGivesTheSameEntityAndEndsAtTheBlankLine) {
  for (size_t cut = 0; cut <= kChunks.size(); ++cut) {
    SCOPED_TRACE(cut);
    ChunkedDecoder decoder;
    std::string data;
    const ChunkedDecoder::State first = decoder.decode(kChunks.data(), cut, data);
    EXPECT_EQ(first, cut == kChunks.size() ? ChunkedDecoder::State::Done : ChunkedDecoder::State::Open);
    EXPECT_EQ(decoder.decode(kChunks.data() + cut, kChunks.size() - cut, data), ChunkedDecoder::State::Done);
    EXPECT_EQ(data, kEntity);
  }
}

// The extra bytes are themselves well-formed chunks, so a decoder that started over after Done
// would add "more!" to the entity.
TEST(ChunkedDecoder, BytesAfterTheEndAreNotRead) {
  ChunkedDecoder decoder;
  std::string data;
  const std::string stream = kChunks + "5\r\nmore!\r\n0\r\n\r\n";
  EXPECT_EQ(decoder.decode(stream.data(), stream.size(), data), ChunkedDecoder::State::Done);
  EXPECT_EQ(data, kEntity);
}

// Bytes decoded before the fault stay in the output: with size 2 and "Wiki", "Wi" is delivered and
// the "k" stands where the CR should. 8000000000000000 is 2^63, one above the largest size. The
// endless size line is all zeros, so its value never overflows and only the length limit can
// refuse it.
TEST(ChunkedDecoder, MalformedFramingIsRefusedWhereItBreaks) {
  const struct {
    const char* what;
    std::string bytes;
    std::string data;  // decoded before the fault
  } cases[] = {
      {"no digit", "\r\n", ""},
      {"a sign", "+4\r\nWiki\r\n", ""},
      {"no digit before the extension", ";x\r\n", ""},
      {"a blank inside the size", "1 2\r\n", ""},
      {"a letter after the size", "4g\r\nWiki\r\n", ""},
      {"a bare LF after the size", "4\nWiki\r\n", ""},
      {"a CR alone after the size", "4\rWiki\r\n", ""},
      {"a LF inside an extension", "4;a\nb\r\n", ""},
      {"data longer than its size", "2\r\nWiki\r\n", "Wi"},
      {"no CR LF after the data", "4\r\nWiki0\r\n\r\n", "Wiki"},
      {"a size beyond 63 bits", "8000000000000000\r\n", ""},
      {"a size line without end", std::string(ChunkedDecoder::kMaxSizeLine + 1, '0'), ""},
      {"a trailer without end", "0\r\n" + std::string(ChunkedDecoder::kMaxTrailer + 1, 't'), ""},
      {"a bare LF in the trailer", "0\r\nX: y\nZ\r\n\r\n", ""},
      {"a CR alone ending the trailer", "0\r\n\rX", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkedDecoder decoder;
    std::string data;
    EXPECT_EQ(decoder.decode(c.bytes.data(), c.bytes.size(), data), ChunkedDecoder::State::Malformed);
    EXPECT_EQ(data, c.data);
    // Alone, these five bytes are a complete empty body. Malformed again shows that the state is
    // final and nothing more is decoded.
    EXPECT_EQ(decoder.decode("0\r\n\r\n", 5, data), ChunkedDecoder::State::Malformed);
    EXPECT_EQ(data, c.data);
  }
}

TEST(ChunkedDecoder, TheLargestSizeIsReadAndCountedDown) {
  ChunkedDecoder decoder;
  std::string data;
  // 2^63 - 1, the largest size accepted: 16 digits, CR LF and 3 data bytes make the 21 passed.
  // Memory must follow the bytes received, not the announced size, which could not be allocated.
  EXPECT_EQ(decoder.decode("7fffffffffffffff\r\nabc", 21, data), ChunkedDecoder::State::Open);
  EXPECT_EQ(data, "abc");
}

}  // namespace

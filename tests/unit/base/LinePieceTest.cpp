// The line reader of text answers: pieces of a bounded length, LF and CR LF line ends wherever
// they fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StdioFile.h"

namespace {

std::vector<std::string> pieces(const std::string& text, size_t maxPiece) {
  StdioFile file(std::tmpfile());
  EXPECT_TRUE(file);
  std::fwrite(text.data(), 1, text.size(), file.get());
  std::rewind(file.get());
  std::vector<std::string> read;
  for (std::string line; readLinePiece(file.get(), maxPiece, line);) read.push_back(line);
  return read;
}

TEST(LinePiece, CrLfEndsALineWhereverItFallsAgainstThePieceLength) {
  // Lines of every length around the piece length: the CR as the piece's last character, the LF
  // after it, or the pair after a full piece (which then reads as an empty line, as a C reader's
  // text mode gives it).
  constexpr size_t kPiece = 8;
  for (size_t length = 0; length <= 2 * kPiece + 1; ++length) {
    SCOPED_TRACE(length);
    const std::string line(length, 'v');
    std::vector<std::string> expected;
    for (size_t at = 0; at < length || at == 0; at += kPiece) expected.push_back(line.substr(at, kPiece));
    if (length > 0 && length % kPiece == 0) expected.push_back("");
    expected.push_back("next");
    EXPECT_EQ(pieces(line + "\r\nnext\r\n", kPiece), expected);
    EXPECT_EQ(pieces(line + "\nnext\n", kPiece), expected);
  }
}

TEST(LinePiece, ACrAloneStays) {
  EXPECT_EQ(pieces("a\rb\r\r\nc\r", 254), (std::vector<std::string>{"a\rb\r", "c\r"}));
  EXPECT_EQ(pieces("1234567\r", 8), (std::vector<std::string>{"1234567\r"}));
  EXPECT_EQ(pieces("1234567\rx", 8), (std::vector<std::string>{"1234567\r", "x"}));
}

}  // namespace

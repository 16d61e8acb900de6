#pragma once
// The entity of a chunked answer out of the bytes that follow its header, in any pieces: each
// chunk's size (hexadecimal; extensions after ';' ignored), its data and CR LF; then the last
// chunk (size 0) and the trailer fields, skipped up to the blank line that ends the answer.
// Strict: a line end is CR LF, a size has at least one digit and no sign, and every line is
// bounded, so that no input makes the decoder hold or wait for more than it must.
#include <cstddef>
#include <cstdint>
#include <string>

class ChunkedDecoder {
 public:
  enum class State {
    Open,       // more chunks are to come
    Done,       // the answer's end: later bytes are not part of it
    Malformed,  // a byte that breaks the framing: nothing after it is read
  };
  // A chunk-size line (size and extensions) and the trailer section are at most this long.
  static constexpr size_t kMaxSizeLine = 4096;
  static constexpr size_t kMaxTrailer = 8192;

  // Decodes the bytes, appending the entity data among them to data, and gives the state after
  // them. Once Done or Malformed, further bytes change nothing.
  State decode(const char* bytes, size_t count, std::string& data);
  State state() const { return m_state; }
  // The bytes given after the answer's end: none when the connection stands where the next answer
  // would start.
  uint64_t beyond() const { return m_beyond; }

 private:
  enum class Step { Size, SizeBlanks, Extension, SizeLineEnd, Data, DataCr, DataLf, TrailerLine, TrailerLf, EndLf };
  // One byte of a line of the framing (everything but chunk data).
  void takeFramingByte(char c);
  void takeSizeByte(char c);
  void endSizeLine();
  void takeTrailerByte(char c);
  void fail() { m_state = State::Malformed; }

  State m_state = State::Open;
  Step m_step = Step::Size;
  uint64_t m_remaining = 0;  // the current chunk's size, then its data bytes still to come
  size_t m_digits = 0;
  size_t m_lineLength = 0;
  size_t m_trailerLength = 0;
  uint64_t m_beyond = 0;
};

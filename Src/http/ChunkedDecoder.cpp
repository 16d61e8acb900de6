#include "http/ChunkedDecoder.h"

#include <algorithm>

#include "base/ByteEscape.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A chunk size stays below 2^63: the byte counts of a reception are signed 64-bit.
constexpr uint64_t kMaxSizeBeforeDigit = (uint64_t{1} << 59) - 1;

}  // namespace

ChunkedDecoder::State ChunkedDecoder::decode(const char* bytes, size_t count, std::string& data) {
  size_t at = 0;
  while (at < count && m_state == State::Open) {
    if (m_step == Step::Data) {
      const size_t taken = static_cast<size_t>(std::min<uint64_t>(m_remaining, count - at));
      data.append(bytes + at, taken);
      at += taken;
      m_remaining -= taken;
      if (m_remaining == 0) m_step = Step::DataCr;
    } else {
      takeFramingByte(bytes[at++]);
    }
  }
  if (m_state == State::Done) m_beyond += count - at;
  return m_state;
}

void ChunkedDecoder::takeFramingByte(char c) {
  switch (m_step) {
    case Step::Size:
    case Step::SizeBlanks:
    case Step::Extension: takeSizeByte(c); return;
    case Step::SizeLineEnd:
      if (c != '\n') return fail();
      return endSizeLine();
    case Step::Data: return;  // decode copies data bytes itself
    case Step::DataCr:
      if (c != '\r') return fail();
      m_step = Step::DataLf;
      return;
    case Step::DataLf:
      if (c != '\n') return fail();
      // m_remaining is already 0, as the data step ends only then, so the next size needs no reset
      // of it.
      m_step = Step::Size;
      m_digits = 0;
      m_lineLength = 0;
      return;
    case Step::TrailerLine:
    case Step::TrailerLf: takeTrailerByte(c); return;
    case Step::EndLf:
      if (c != '\n') return fail();
      m_state = State::Done;
      return;
  }
}

void ChunkedDecoder::takeSizeByte(char c) {
  if (++m_lineLength > kMaxSizeLine) return fail();
  if (c == '\r') {
    if (m_digits == 0) return fail();
    m_step = Step::SizeLineEnd;
    return;
  }
  if (m_step == Step::Extension) {
    if (c == '\n') fail();
    return;
  }
  const int digit = hexDigit(c);
  if (m_step == Step::Size && digit >= 0) {
    if (m_remaining > kMaxSizeBeforeDigit) return fail();
    m_remaining = m_remaining * 16 + static_cast<uint64_t>(digit);
    ++m_digits;
    return;
  }
  // After the digits only blanks, then the extensions.
  if (m_digits == 0) return fail();
  if (isBlank(c)) {
    m_step = Step::SizeBlanks;
  } else if (c == ';') {
    m_step = Step::Extension;
  } else {
    fail();
  }
}

void ChunkedDecoder::endSizeLine() {
  m_lineLength = 0;
  m_trailerLength = 0;
  m_step = m_remaining == 0 ? Step::TrailerLine : Step::Data;
}

void ChunkedDecoder::takeTrailerByte(char c) {
  // Counts on over the trailer's lines, with no reset between them, so that many short lines are
  // bounded too.
  if (++m_trailerLength > kMaxTrailer) return fail();
  if (m_step == Step::TrailerLf) {
    if (c != '\n') return fail();
    m_step = Step::TrailerLine;
    m_lineLength = 0;
    return;
  }
  if (c == '\r') {
    // A line end at a line's start is the blank line that ends the answer.
    m_step = m_lineLength == 0 ? Step::EndLf : Step::TrailerLf;
    return;
  }
  if (c == '\n') return fail();
  ++m_lineLength;
}

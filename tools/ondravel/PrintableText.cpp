#include "PrintableText.h"

namespace {

constexpr char kReplacement = '?';
constexpr unsigned kEscape = 0x1B;
constexpr unsigned kBell = 0x07;
constexpr unsigned kDelete = 0x7F;
constexpr unsigned kFirstC1 = 0x80, kLastC1 = 0x9F;
constexpr unsigned kCsi = 0x9B, kStringTerminator = 0x9C;

unsigned byteAt(const std::string& text, size_t i) { return static_cast<unsigned char>(text[i]); }

// One character of the text: a valid UTF-8 sequence, or a single byte that is none (its value
// then stands for itself, as an 8-bit terminal reads it).
struct Unit {
  unsigned code;
  size_t length;
};

Unit unitAt(const std::string& text, size_t i) {
  const unsigned lead = byteAt(text, i);
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
  if (length == 1 || lead > 0xF4 || i + length > text.size()) return {lead, 1};
  unsigned code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byteAt(text, i + k) & 0xC0) != 0x80) return {lead, 1};
    code = code << 6 | (byteAt(text, i + k) & 0x3F);
  }
  return {code, length};
}

// The introducer of a sequence, ESC's following character or its C1 form: CSI, or one of the
// string sequences (DCS, SOS, OSC, PM, APC) that run to a terminator.
bool isCsi(unsigned introducer) { return introducer == '[' || introducer == kCsi; }
bool isStringSequence(unsigned introducer) {
  static constexpr unsigned kIntroducers[] = {'P', 'X', ']', '^', '_', 0x90, 0x98, 0x9D, 0x9E, 0x9F};
  for (const unsigned c : kIntroducers)
    if (introducer == c) return true;
  return false;
}

// The index after the body of the sequence that the introducer opened, the body starting at i:
// a CSI's parameters up to its final byte, a string up to BEL or ST (ESC '\' or its C1 form).
size_t bodyEnd(const std::string& text, size_t i, unsigned introducer) {
  if (isCsi(introducer)) {
    while (i < text.size() && !(byteAt(text, i) >= 0x40 && byteAt(text, i) <= 0x7E)) ++i;
    return i < text.size() ? i + 1 : i;
  }
  if (!isStringSequence(introducer)) return i;
  while (i < text.size()) {
    const Unit unit = unitAt(text, i);
    i += unit.length;
    if (unit.code == kBell || unit.code == kStringTerminator) return i;
    if (unit.code == kEscape && i < text.size() && text[i] == '\\') return i + 1;
  }
  return i;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Unit unit = unitAt(text, i);
    const size_t next = i + unit.length;
    if (unit.code == kEscape) {
      shown += kReplacement;
      if (next >= text.size()) break;
      const Unit introducer = unitAt(text, next);
      i = bodyEnd(text, next + introducer.length, introducer.code);
    } else if (unit.code >= kFirstC1 && unit.code <= kLastC1) {
      shown += kReplacement;
      i = bodyEnd(text, next, unit.code);
    } else if (unit.code < 0x20 || unit.code == kDelete) {
      shown += kReplacement;
      i = next;
    } else {
      shown.append(text, i, unit.length);
      i = next;
    }
  }
  return shown;
}

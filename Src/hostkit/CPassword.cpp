#include "hostkit/CPassword.h"

#include <algorithm>

namespace {
const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 36;

constexpr int kNoDigit = -1;

// Value of a digit of either case in base 36, kNoDigit for any other character.
int digitOrNone(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return kNoDigit;
}

// Value of a base-36 digit of either case; anything else counts as 0.
int digitValue(char c) { return std::max(digitOrNone(c), 0); }

// Value of a hexadecimal digit of either case, kNoDigit for any other character.
int hexDigitValue(char c) {
  const int value = digitOrNone(c);
  return value < 16 ? value : kNoDigit;
}

// Leading hexadecimal value of a two-character pair, as a C reader of base 16 takes it.
int hexPairValue(char high, char low) {
  const int h = hexDigitValue(high);
  if (h < 0) return 0;
  const int l = hexDigitValue(low);
  return l < 0 ? h : h * 16 + l;
}
}  // namespace

CPassword::CPassword(std::string key) : m_key(std::move(key)) {}

int CPassword::keyValue() const { return m_key.empty() ? 0 : digitValue(m_key[0]); }

void CPassword::decodePassword(const std::string& scrambled, std::string& destination) const {
  if (scrambled.empty()) return;
  std::string hexText(scrambled.rbegin(), scrambled.rend());
  for (char& c : hexText) {
    int value = digitValue(c) - keyValue();
    if (value < 0) value += kBase;
    c = kLowerDigits[value];
  }
  for (size_t i = 0; i + 1 < hexText.size(); i += 2) {
    const int byte = hexPairValue(hexText[i], hexText[i + 1]);
    if (byte != 0) destination.push_back(static_cast<char>(byte));
  }
}

std::string CPassword::encodePassword(const std::string& clear) const {
  std::string scrambled;
  for (unsigned char c : clear) {
    for (int digit : {c >> 4, c & 0x0F}) scrambled.push_back(kDigits[(digit + keyValue()) % kBase]);
  }
  std::reverse(scrambled.begin(), scrambled.end());
  return scrambled;
}

std::string CPassword::makePassword(const std::string& text, size_t capacity) {
  std::string derived;
  if (capacity <= text.size()) return derived;
  for (unsigned char c : text) derived.push_back(kDigits[c % kBase]);
  return derived;
}

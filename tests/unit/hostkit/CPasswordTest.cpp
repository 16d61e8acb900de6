#include "hostkit/CPassword.h"

#include <gtest/gtest.h>

TEST(CPassword, ScrambledFormIsShiftedHexReversed) {
  // "ab" is 61 62 in hexadecimal; each digit shifted by 7 gives D 8 D 9, reversed 9D8D.
  CPassword password("7");
  EXPECT_EQ(password.encodePassword("ab"), "9D8D");
  std::string clear;
  password.decodePassword("9D8D", clear);
  EXPECT_EQ(clear, "ab");
}

TEST(CPassword, DecodeRoundTripsEveryPrintableCharacterAndAnyKey) {
  std::string all;
  for (int c = 32; c < 127; ++c) all.push_back(static_cast<char>(c));
  all += "é€";
  for (const char* key : {"0", "7", "Z", "k"}) {
    CPassword password(key);
    std::string clear;
    password.decodePassword(password.encodePassword(all), clear);
    EXPECT_EQ(clear, all) << "key " << key;
  }
}

TEST(CPassword, DecodeIgnoresZeroPairsAndALastSingleDigit) {
  CPassword password("0");
  std::string clear;
  password.decodePassword("1400", clear);  // reversed 0041: "00" appends nothing, then 'A'
  EXPECT_EQ(clear, "A");
  clear.clear();
  password.decodePassword("", clear);
  EXPECT_TRUE(clear.empty());
  password.decodePassword("3", clear);
  EXPECT_TRUE(clear.empty());
}

TEST(CPassword, MakePasswordReducesEachCharacterOntoBase36) {
  // 'A' 65 % 36 = 29 -> T, '0' 48 % 36 = 12 -> C, 'z' 122 % 36 = 14 -> E; bytes above 127 too.
  EXPECT_EQ(CPassword::makePassword("A0z", 4), "TCE");
  EXPECT_EQ(CPassword::makePassword("\xC3\xA9", 3), "FP");
  EXPECT_EQ(CPassword::makePassword("abc", 3), "");
}

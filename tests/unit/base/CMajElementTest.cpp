/*
 * Checks the texts of a CMajElement: the file name derived from its name, and the description that
 * grows by appending up to a limit.
 */
#include "base/CMajElement.h"

#include <gtest/gtest.h>

TEST(CMajElement, FileNameTurnsDotsIntoUnderscores) {
  CMajElement element;
  EXPECT_EQ(element.getProgressMax(), 0);
  EXPECT_TRUE(element.getName().empty());
  element.setName("4.0.1");
  EXPECT_EQ(element.getName(), "4.0.1");
  EXPECT_EQ(element.getFileName(), "4_0_1");
  element.appendInfo("Corrections ");
  element.appendInfo("diverses.");
  EXPECT_EQ(element.getInfo(), "Corrections diverses.");
}

TEST(CMajElement, TheDescriptionKeepsWhatTheHostsBufferHolds) {
  CMajElement element;
  EXPECT_TRUE(element.appendInfo(std::string(1000, 'a')));
  EXPECT_TRUE(element.appendInfo(std::string(23, 'b')));
  // 1000 and 23 characters fill the limit of 1023; one more is refused and leaves the text
  // unchanged.
  EXPECT_FALSE(element.appendInfo("c"));
  EXPECT_FALSE(element.appendInfo(std::string(1u << 20, 'd')));
  EXPECT_EQ(element.getInfo(), std::string(1000, 'a') + std::string(23, 'b'));
  EXPECT_TRUE(element.appendInfo(""));
}

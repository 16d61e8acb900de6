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

// The staged tree's record, as the staging writes it and an installer reads it back; any other
// text, or a removal that would leave the tree, reads as no record.
#include "hostkit/StagedRecord.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TextEdit.h"

namespace {

using ondravel::hostkit::readStagedRecord;
using ondravel::hostkit::StagedRecord;
using ondravel::hostkit::stagedRecordText;
using testsupport::replaced;

TEST(StagedRecordTest, ReadsBackWhatItWrites) {
  const StagedRecord changes{"2.0", false, {"old name.txt", "plugins/legacy"}};
  const std::string text = stagedRecordText(changes);
  EXPECT_EQ(text, "ondravel-staged 1\nversion 2.0\nform changes\nremove old%20name.txt\nremove plugins/legacy\n");
  const auto read = readStagedRecord(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, "2.0");
  EXPECT_FALSE(read->whole);
  EXPECT_EQ(read->removals, changes.removals);
  const auto whole = readStagedRecord(stagedRecordText({"2.0", true, {}}));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->whole);
  EXPECT_TRUE(whole->removals.empty());
}

TEST(StagedRecordTest, AnotherTextIsNoRecord) {
  const std::string good = "ondravel-staged 1\nversion 2.0\nform changes\nremove a\n";
  for (const std::string& text :
       {std::string(), replaced(good, "ondravel-staged 1", "ondravel-staged 2"), replaced(good, "version 2.0\n", ""),
        replaced(good, "form changes", "form delta"), replaced(good, "remove a", "remove ../a"),
        replaced(good, "remove a", "remove /etc/a"), replaced(good, "remove a", "remove a%2"),
        replaced(good, "remove a", "delete a"), replaced(good, "version 2.0", "version ")}) {
    EXPECT_FALSE(readStagedRecord(text)) << text;
  }
}

}  // namespace

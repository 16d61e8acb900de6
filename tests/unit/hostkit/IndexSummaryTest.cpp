/*
 * Checks the two readers of line-based texts, one for the header of a release index and one for
 * the record of serials, on a good text and on a table of texts to refuse. Both readers answer
 * with an optional, so a refusal is an empty result, not an error value. The refused texts mostly
 * depart from a good one in a single point, which ties each failure to one rule.
 */
#include "hostkit/IndexSummary.h"

#include <gtest/gtest.h>

namespace {

using ondravel::hostkit::readIndexHeader;
using ondravel::hostkit::readSerialRecord;

// Has the length and alphabet of a digest in lowercase hexadecimal; the tests compare it as text
// and compute no digest.
const std::string kDigest(64, 'a');

// A text that is not what its reader reads, and why.
struct RefusedText {
  const char* name;
  std::string text;
};

// The good text carries version lines after the header, which the reader has to tolerate. Order
// counts: the same four lines with serial before application are refused.
TEST(IndexSummary, ReadsTheHeaderOfAnIndexAndNothingElse) {
  const std::string head = "ondravel-index 1\napplication App\nserial 12\nexpires 2027-01-06T09:00:00Z\n";
  const auto header = readIndexHeader(head + "version 1.0 0 0\nend\n");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->application, "App");
  EXPECT_EQ(header->serial, 12u);
  EXPECT_EQ(header->expires, "2027-01-06T09:00:00Z");
  const RefusedText refused[] = {
      {"empty", ""},
      {"another format", "ondravel-index 2\napplication App\nserial 12\nexpires 2027-01-06T09:00:00Z\n"},
      {"lines out of order", "ondravel-index 1\nserial 12\napplication App\nexpires 2027-01-06T09:00:00Z\n"},
      {"serial zero", "ondravel-index 1\napplication App\nserial 0\nexpires 2027-01-06T09:00:00Z\n"},
      {"bad application", "ondravel-index 1\napplication A/p\nserial 12\nexpires 2027-01-06T09:00:00Z\n"},
      {"no expiry", "ondravel-index 1\napplication App\nserial 12\n"},
      {"expiry without LF", "ondravel-index 1\napplication App\nserial 12\nexpires 2027-01-06T09:00:00Z"},
  };
  for (const auto& c : refused) EXPECT_FALSE(readIndexHeader(c.text)) << c.name;
}

TEST(IndexSummary, ReadsTheEntriesOfASerialRecord) {
  const auto entries =
      readSerialRecord("ondravel-serial 1\nApp local 3 " + kDigest + "\nApp server 5 " + kDigest + "\n");
  ASSERT_TRUE(entries);
  // Has to stop the test on a mismatch, because the lines below index both entries.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].application, "App");
  EXPECT_EQ((*entries)[0].source, "local");
  EXPECT_EQ((*entries)[0].serial, 3u);
  EXPECT_EQ((*entries)[1].source, "server");
  EXPECT_EQ((*entries)[1].serial, 5u);
  EXPECT_EQ((*entries)[1].digest, kDigest);
  // The format line alone is a valid record of no serials, unlike the empty text, which is refused
  // below.
  const auto none = readSerialRecord("ondravel-serial 1\n");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // An application and a source together identify an entry: App with local and with server stand
  // side by side above, but App local twice is refused even with another serial.
  const RefusedText refused[] = {
      {"empty", ""},
      {"another format", "ondravel-serial 2\n"},
      {"no LF at the end", "ondravel-serial 1\nApp local 3 " + kDigest},
      {"another source", "ondravel-serial 1\nApp mirror 3 " + kDigest + "\n"},
      {"a repeated entry", "ondravel-serial 1\nApp local 3 " + kDigest + "\nApp local 4 " + kDigest + "\n"},
      {"three fields", "ondravel-serial 1\nApp local 3\n"},
  };
  for (const auto& c : refused) EXPECT_FALSE(readSerialRecord(c.text)) << c.name;
}

}  // namespace

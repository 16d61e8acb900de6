// The sources of a run's parts: the mirrors skipped one by one, the record of a part carried from
// one source to the next, and the warning about mirrors whose content nothing verifies.
#include "procedures/PartSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

using ondravel::procedures::PartSources;
using Record = PartSources::PartRecord;
using Urls = std::vector<std::string>;

const std::string kServer = "http://server.test/updates";
// The first mirror is in clear and the second over https, a difference the warning test below
// relies on.
const std::string kFirst = "http://one.test/u";
const std::string kSecond = "https://two.test:8443/v";

TEST(PartSources, AFailingMirrorIsSkippedAndTheOthersKeepTheirOrder) {
  PartSources sources({kFirst, kSecond}, true);
  EXPECT_EQ(sources.live(), (Urls{kFirst, kSecond}));
  testsupport::LogCapture log;
  // The log line must carry both codes of the failure and the mirror's URL, so the capture is
  // opened before the skip.
  sources.skip(kFirst, Outcome::failure(code::kSocketError, 10061));
  EXPECT_EQ(sources.live(), (Urls{kSecond}));
  EXPECT_TRUE(log.contains("(codes -10002 / 10061)"));
  EXPECT_TRUE(log.contains(kFirst));
  sources.skip(kSecond, Outcome::failure(code::kVersionFailed, code::kIndexMismatch));
  // Skipping the last mirror leaves an empty list, which is a valid state and not an error.
  EXPECT_TRUE(sources.live().empty());
}

TEST(PartSources, ARecordOfThePartAtAnotherSourceGoesOnUnderTheNewUrl) {
  const PartSources sources({kFirst, kSecond}, true);
  const std::string line = "/pkg/1.1/1.1.zip.002";
  // A record moves to the new source only if its URL is that of the same part at the server or at
  // one of the run's mirrors. Part .001 recorded while .002 is wanted keeps its URL, and so does a
  // URL of an unknown host.
  const struct {
    const char* name;
    std::string recorded;
    std::string base;
    std::string expected;
  } cases[] = {
      {"from a mirror to the server", kFirst + line, kServer, kServer + line},
      {"from the server to a mirror", kServer + line, kSecond, kSecond + line},
      {"from one mirror to the next", kFirst + line, kSecond, kSecond + line},
      {"the same URL", kSecond + line, kSecond, kSecond + line},
      {"another part", kFirst + "/pkg/1.1/1.1.zip.001", kServer, kFirst + "/pkg/1.1/1.1.zip.001"},
      {"a source the run does not have", "http://other.test/u" + line, kServer, "http://other.test/u" + line},
      {"no record", "", kServer, ""},
  };
  for (const auto& c : cases) {
    // For the first case, one.test's URL of part .002 comes back as server.test's URL of part
    // .002, the third argument.
    const Record record = sources.carried(Record{c.recorded, "\"etag\"", 1200}, c.base, c.base + line, kServer);
    EXPECT_EQ(record.url, c.expected) << c.name;
    // Validator and length come through unchanged in each case, even when the URL is not rewritten
    // or there is none.
    EXPECT_EQ(record.validator, "\"etag\"") << c.name;
    EXPECT_EQ(record.length, 1200) << c.name;
  }
}

TEST(PartSources, MirrorsInClearAreNamedOnceWhenNoKeyVerifiesThem) {
  const struct {
    Urls mirrors;
    bool verified;
    bool warned;
  } cases[] = {
      {{kFirst, kSecond}, false, true},
      {{kFirst, kSecond}, true, false},
      {{kSecond}, false, false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    testsupport::LogCapture log;
    // The warning is logged by the constructor, so the capture has to exist first.
    const PartSources sources(c.mirrors, c.verified);
    // Two mirrors, one of them in clear, still give a single warning; the https mirror is never
    // named in it.
    EXPECT_EQ(log.count("n'est pas vérifié"), c.warned ? 1u : 0u);
    EXPECT_EQ(log.contains(kFirst, "WARN"), c.warned);
    EXPECT_FALSE(log.contains(kSecond));
  }
}

}  // namespace

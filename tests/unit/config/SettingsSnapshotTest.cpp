// The table of keys and the snapshot read from it: each key read once, under its section, with its
// default, bounds and warning.
#include "config/SettingsSnapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/TempDir.h"
#include "support/TinyFileSystem.h"

namespace {

using ondravel::config::kArgumentCount;
using ondravel::config::NumberKey;
using ondravel::config::SettingsSnapshot;
using ondravel::config::TextKey;
using ondravel::hostkit::kNumberSettings;
using ondravel::hostkit::kTextSettings;
using testsupport::TempDir;
using testsupport::writeFile;

// Both loops fill one set, so a key named twice fails whether the repeat is inside one table or
// across the text and number tables: insert then returns false in its second member.
TEST(SettingsTable, NamesEveryKeyOnceAndStartsWithTheFifteenOfInitOndravel) {
  std::set<std::string> keys;
  for (const auto& row : kTextSettings) EXPECT_TRUE(keys.insert(row.key).second) << row.key;
  for (const auto& row : kNumberSettings) EXPECT_TRUE(keys.insert(row.key).second) << row.key;
  // The text rows that arguments can replace have to come first in the table, in positions 0 to
  // kArgumentCount - 1. Checking the two ends catches a row inserted among them or before them.
  EXPECT_STREQ(kTextSettings[0].key, "EXTRACT");
  EXPECT_STREQ(kTextSettings[kArgumentCount - 1].key, "LOCAL_FILENAME");
  EXPECT_STREQ(ondravel::hostkit::textSetting(TextKey::kPingHost).defaultValue, "www.google.com");
  EXPECT_STREQ(ondravel::hostkit::textSetting(TextKey::kLocalDir).defaultValue, "INTERNET");
}

TEST(SettingsSnapshot, AMissingIniGivesEveryDefaultAndNoWarning) {
  TempDir dir;
  // Nothing wrote this path, so each value below can come only from the table's own row.
  const SettingsSnapshot snapshot = SettingsSnapshot::fromIni(dir.sub("Ondravel.ini"));
  for (const auto& row : kTextSettings) EXPECT_EQ(snapshot.string(row.id), row.defaultValue) << row.key;
  for (const auto& row : kNumberSettings) EXPECT_EQ(snapshot.number(row.id), row.defaultValue) << row.key;
  EXPECT_TRUE(snapshot.warnings().empty());
}

// One ini text with a single key, the number expected for that key, and the full warning text
// expected with it.
struct NumberCase {
  const char* line;
  NumberKey id;
  int32_t expected;
  const char* warning;  // empty: none
};

TEST(SettingsSnapshot, ANumberOutsideItsBoundsGivesItsDefaultWithTheWarningItsRowAsks) {
  // The buffer size is tried just outside its range on both sides: 0 and 16777217 both give 3000
  // and a warning that quotes the refused number, while 65536 is kept. A negative MAX_UNPACKED_MB
  // gives 0 silently, so a refused number does not always warn. The last row writes its section
  // and key in lower case.
  const NumberCase cases[] = {
      {"[Test]\nHTTP_BUFFER_SIZE=65536\n", NumberKey::kHttpBufferSize, 65536, ""},
      {"[Test]\nHTTP_BUFFER_SIZE=0\n", NumberKey::kHttpBufferSize, 3000,
       "HTTP_BUFFER_SIZE invalide (0), valeur par défaut utilisée"},
      {"[Test]\nHTTP_BUFFER_SIZE=16777217\n", NumberKey::kHttpBufferSize, 3000,
       "HTTP_BUFFER_SIZE invalide (16777217), valeur par défaut utilisée"},
      {"[Test]\nMIN_TRANSFER_RATE=0\n", NumberKey::kTransferRateFloor, 0, ""},
      {"[Test]\nMIN_TRANSFER_RATE=-1\n", NumberKey::kTransferRateFloor, 1024,
       "MIN_TRANSFER_RATE invalide (-1), valeur par défaut utilisée"},
      {"[Test]\nMIN_TRANSFER_RATE_WINDOW_MS=-5\n", NumberKey::kTransferRateWindowMs, 60000,
       "MIN_TRANSFER_RATE_WINDOW_MS invalide (-5), valeur par défaut utilisée"},
      {"[Config]\nMAX_UNPACKED_MB=-3\n", NumberKey::kMaxUnpackedMb, 0, ""},
      {"[Config]\nMAX_UNPACKED_MB=12\n", NumberKey::kMaxUnpackedMb, 12, ""},
      {"[Config]\nSEVENZIP_MAX_DICTIONARY_MB=0\n", NumberKey::kSevenZipMaxDictionaryMb, 256,
       "SEVENZIP_MAX_DICTIONARY_MB invalide (0), valeur par défaut utilisée"},
      {"[Test]\nRECV_TIMEOUT_MS=500\n", NumberKey::kReceiveTimeoutMs, 500, ""},
      {"[config]\nconsole_trace=0\n", NumberKey::kConsoleTrace, 0, ""},
  };
  TempDir dir;
  for (const NumberCase& c : cases) {
    // The same path is written again for each row, and a new snapshot is read after it, so one
    // row's line does not reach the next.
    writeFile(dir.sub("Ondravel.ini"), c.line);
    const SettingsSnapshot snapshot = SettingsSnapshot::fromIni(dir.sub("Ondravel.ini"));
    EXPECT_EQ(snapshot.number(c.id), c.expected) << c.line;
    // The whole list is compared, not just searched: a second warning, or one about a key the row
    // does not mention, fails the row.
    const std::vector<std::string> expected =
        *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
    EXPECT_EQ(snapshot.warnings(), expected) << c.line;
  }
}

TEST(SettingsSnapshot, ArgumentsReplaceTheFifteenOnlyAndKeepANullApartFromAnEmptyText) {
  TempDir dir;
  writeFile(dir.sub("Ondravel.ini"),
            "[Config]\nEXTRACT=/from/ini\nLOCAL_DIR=/depot\nSCRAMBLE_KEY=Z\n[Communication]\nLANGUE=FR\n");
  // The braces set every pointer to null, so an argument not filled in below counts as not given.
  std::array<const char*, kArgumentCount> arguments{};
  // The enum value is the index into the array, which holds only while the argument keys keep the
  // values 0 to kArgumentCount - 1.
  arguments[static_cast<size_t>(TextKey::kExtract)] = "/given";
  arguments[static_cast<size_t>(TextKey::kLangue)] = "";
  const SettingsSnapshot snapshot = SettingsSnapshot::fromArguments(arguments, dir.sub("Ondravel.ini"));
  EXPECT_STREQ(snapshot.text(TextKey::kExtract), "/given");
  EXPECT_STREQ(snapshot.text(TextKey::kLangue), "");
  EXPECT_EQ(snapshot.text(TextKey::kLocalDir), nullptr);  // an argument, not the ini's value
  // string() turns the null into an empty text, so a caller that must tell "not given" from "given
  // empty" has to use text().
  EXPECT_EQ(snapshot.string(TextKey::kLocalDir), "");
  EXPECT_EQ(snapshot.string(TextKey::kScrambleKey), "Z");  // always the ini's
  // Reading the same file without arguments shows that the ini did hold both values, and that the
  // arguments alone hid them above.
  const SettingsSnapshot light = SettingsSnapshot::fromIni(dir.sub("Ondravel.ini"));
  EXPECT_STREQ(light.text(TextKey::kExtract), "/from/ini");
  EXPECT_STREQ(light.text(TextKey::kLocalDir), "/depot");
}

TEST(SettingsSnapshot, ATextIsCutToItsCapacity) {
  TempDir dir;
  // Both values have 300 characters, so the different results come from each key's own capacity:
  // CIBLE keeps its first 255 and LOCAL_DIR keeps all 300. The cut is made without a warning being
  // checked here.
  writeFile(dir.sub("Ondravel.ini"),
            "[Config]\nCIBLE=" + std::string(300, 'c') + "\nLOCAL_DIR=" + std::string(300, 'd') + "\n");
  const SettingsSnapshot snapshot = SettingsSnapshot::fromIni(dir.sub("Ondravel.ini"));
  EXPECT_EQ(snapshot.string(TextKey::kCible), std::string(255, 'c'));
  EXPECT_EQ(snapshot.string(TextKey::kLocalDir), std::string(300, 'd'));
}

}  // namespace

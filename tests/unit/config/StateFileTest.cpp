// The state file's transitions: what each one leaves on disk, read back as a new process reads
// it, and that each is one save, which a file that cannot be written refuses whole.
#include "config/StateFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

namespace statefile = ondravel::config::statefile;
using testsupport::LogCapture;
using testsupport::TempDir;

using Keys = std::map<int32_t, std::string>;

// The state of a run cut in the middle of a version: every numbered key holds a value.
const Keys kBefore = {{kFichierEnCours, "pkg/b"}, {kListeVersion, "2.0|3.0|"}, {kVersionCible, "3.0"},
                      {kCurrentVersion, "2.0"},   {kFermeture, "BEFORE"},      {kEmpreinteListe, "f00d"}};

Keys with(Keys keys, const Keys& changed) {
  for (const auto& [key, value] : changed) keys[key] = value;
  return keys;
}

struct TransitionCase {
  const char* name;
  std::function<bool()> transition;
  Keys after;
  const char* logged;  // a line the transition logs, "" for none
};

const TransitionCase kTransitions[] = {
    {"target chosen", [] { return statefile::targetChosen("4.0"); }, with(kBefore, {{kVersionCible, "4.0"}}),
     "[CGestionMaj::storeTargetVersion]"},
    {"versions listed", [] { return statefile::versionsListed("a|b|"); }, with(kBefore, {{kListeVersion, "a|b|"}}), ""},
    {"run begins, resuming", [] { return statefile::runBegins(false); }, with(kBefore, {{kFermeture, ""}}), ""},
    {"run begins, purged", [] { return statefile::runBegins(true); },
     with(kBefore, {{kFichierEnCours, ""}, {kCurrentVersion, ""}, {kFermeture, ""}}), ""},
    {"version resumed", [] { return statefile::versionStarts("2.1", false); },
     with(kBefore, {{kCurrentVersion, "2.1"}}), ""},
    {"version afresh", [] { return statefile::versionStarts("2.1", true); },
     with(kBefore, {{kCurrentVersion, "2.1"}, {kFichierEnCours, ""}}), ""},
    {"part begins",
     [] {
       return statefile::partBegins({"pkg/c", "beef", 300}, {"http://srv/pkg/c", "\"7\"", 40});
     },
     with(kBefore, {{kFichierEnCours, "pkg/c"}, {kEmpreinteListe, "beef"}, {kFermeture, "REPRISE_POSSIBLE"}}),
     "[CDownloadProc::storeCurrentDownloadFile]"},
    {"stop between parts", [] { return statefile::stopBetweenParts(); }, with(kBefore, {{kFermeture, "PARTIELLE"}}),
     "[CDownloadProc::traiteFichier]: On quitte le thread de téléchargement (paquet)!!!"},
    {"stop between versions", [] { return statefile::stopBetweenVersions(); },
     with(kBefore, {{kFichierEnCours, ""}, {kCurrentVersion, ""}, {kFermeture, "PARTIELLE"}}),
     "[CGestionMaj::downloadUntil]: On quitte le thread de téléchargement (M@J)!!!"},
    {"run ends", [] { return statefile::runEnds(); },
     with(kBefore, {{kFichierEnCours, ""},
                    {kVersionCible, ""},
                    {kCurrentVersion, ""},
                    {kListeVersion, ""},
                    {kFermeture, "FIN_OK"}}),
     ""},
};

class StateFileTest : public ::testing::Test {
 protected:
  void TearDown() override { CInterConfiguration::releaseInstance(); }
  // A new configuration on the working directory, as a new process has: it reads the file again.
  CInterConfiguration* reopened() {
    CInterConfiguration::releaseInstance();
    CInterConfiguration* configuration = CInterConfiguration::getInstance();
    configuration->setExtract(dir.path().c_str());
    return configuration;
  }
  void start(const Keys& keys) {
    CInterConfiguration* configuration = reopened();
    for (const auto& [key, value] : keys) ASSERT_TRUE(configuration->writeDataToDatFile(key, value));
    reopened();
  }
  Keys recorded() {
    CInterConfiguration* configuration = reopened();
    Keys keys;
    for (const auto& entry : kBefore) configuration->readDataToDatFile(entry.first, keys[entry.first], 1024);
    return keys;
  }
  std::string stateFile() const { return dir.sub("Kestrand.dat"); }

  TempDir dir;
};

TEST_F(StateFileTest, EachTransitionLeavesItsKeysAndLogsItsLines) {
  for (const TransitionCase& c : kTransitions) {
    SCOPED_TRACE(c.name);
    start(kBefore);
    LogCapture capture;
    EXPECT_TRUE(c.transition());
    EXPECT_EQ(recorded(), c.after);
    if (*c.logged) {
      EXPECT_TRUE(capture.contains(c.logged));
    }
  }
}

// One save each: a file that cannot be written keeps the state before the transition, and the
// transition fails after one error line that names the file.
TEST_F(StateFileTest, ATransitionTheFileRefusesLeavesTheStateBeforeIt) {
  for (const TransitionCase& c : kTransitions) {
    SCOPED_TRACE(c.name);
    start(kBefore);
    const std::string before = testsupport::readFile(stateFile());
    ASSERT_EQ(testsupport::run("chmod a-w '" + stateFile() + "'"), 0);
    LogCapture capture;
    EXPECT_FALSE(c.transition());
    EXPECT_EQ(capture.count("Erreur écriture du fichier d'état '" + stateFile() + "'"), 1u);
    EXPECT_EQ(testsupport::readFile(stateFile()), before);
    ASSERT_EQ(testsupport::run("chmod u+w '" + stateFile() + "'"), 0);
  }
}

TEST_F(StateFileTest, ThePartRecordIsKeptAndReadBack) {
  start(kBefore);
  EXPECT_EQ(statefile::partRecord().length, 0);
  EXPECT_TRUE(statefile::recordPart({"http://127.0.0.1:8080/updates/pkg/a", "\"1\"", 4}));
  reopened();
  const statefile::PartRecord record = statefile::partRecord();
  EXPECT_EQ(record.url, "http://127.0.0.1:8080/updates/pkg/a");
  EXPECT_EQ(record.validator, "\"1\"");
  EXPECT_EQ(record.length, 4);
  EXPECT_EQ(recorded(), kBefore);
}

// The part's beginning holds its record and the package's length before it, in the same save.
TEST_F(StateFileTest, APartsBeginningKeepsItsRecordAndThePackagesLength) {
  start(kBefore);
  EXPECT_EQ(statefile::recordedPackageLength(), std::nullopt);
  EXPECT_TRUE(statefile::partBegins({"pkg/c", "beef", 3000000000}, {"http://srv/pkg/c", "\"7\"", 40}));
  reopened();
  EXPECT_EQ(statefile::recordedPackageLength(), std::optional<int64_t>(3000000000));
  const statefile::PartRecord record = statefile::partRecord();
  EXPECT_EQ(record.url, "http://srv/pkg/c");
  EXPECT_EQ(record.validator, "\"7\"");
  EXPECT_EQ(record.length, 40);
}

TEST_F(StateFileTest, TheRecordedValuesAreReadBackCut) {
  start(with(kBefore, {{kFichierEnCours, std::string(1100, 'f')}, {kCurrentVersion, std::string(300, 'v')}}));
  EXPECT_EQ(statefile::recordedFile(), std::string(1023, 'f'));
  EXPECT_EQ(statefile::recordedVersion(), std::string(255, 'v'));
  EXPECT_EQ(statefile::recordedListFingerprint(), "f00d");
  EXPECT_EQ(statefile::recordedClose(), std::optional<std::string>("BEFORE"));
}

// A working directory no run has used holds no close code, which is not an empty one.
TEST_F(StateFileTest, NoCloseCodeDiffersFromAnEmptyOne) {
  reopened();
  EXPECT_EQ(statefile::recordedClose(), std::nullopt);
  EXPECT_TRUE(statefile::runBegins(false));
  EXPECT_EQ(statefile::recordedClose(), std::optional<std::string>(""));
}

}  // namespace

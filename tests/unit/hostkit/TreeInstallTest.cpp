#include "hostkit/TreeInstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "hostkit/ProfileReader.h"
#include "hostkit/WorkingZones.h"
#include "support/OtherFileSystemDir.h"
#include "support/TempDir.h"
#include "support/TreeListing.h"

namespace {

using ondravel::hostkit::IndexAtHand;
using ondravel::hostkit::InstallError;
using ondravel::hostkit::InstallFiles;
using ondravel::hostkit::PathKind;
using ondravel::hostkit::StagedVersion;
using ondravel::hostkit::SystemInstallFiles;
using ondravel::hostkit::TreeInstall;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::treeListing;
using testsupport::writeFile;

using Listing = std::map<std::string, std::string>;

// Comments, an empty line, CRLF ends and blanks around one equals sign are there so that a rewrite
// touching more than the version's value shows up when the text is compared.
constexpr const char* kIni =
    "; the sample's settings\r\n[Config]\r\nCIBLE=target\r\n\r\n[Communication]\r\n; asked from this version\r\n"
    "NUMERO_VERSION = 1.0\r\nLANGUE=fr\r\n";

// A crash between two file-system calls: thrown by StoppingFiles, it leaves the disk as a kill would.
struct Crash {};

// The system's calls, stopped before the call numbered stopAt (counting those that change the disk),
// and, for a test that needs it, without the exchange of names.
class StoppingFiles : public SystemInstallFiles {
 public:
  // Calls are counted from 0, so a stopAt of 0 stops before the first change and -1 never stops.
  // With exchanges false the object plays a system that cannot swap two names in one call.
  explicit StoppingFiles(int stopAt, bool exchanges = true) : m_stopAt(stopAt), m_exchanges(exchanges) {}
  bool save(const std::string& path, const std::string& text) override {
    step();
    // Runs before the write, so the hook sees the disk as it is just before the file changes.
    if (onSave) onSave(path);
    return SystemInstallFiles::save(path, text);
  }
  bool copyTree(const std::string& from, const std::string& to, const std::string& skip) override {
    step();
    return SystemInstallFiles::copyTree(from, to, skip);
  }
  bool removeTree(const std::string& path) override {
    step();
    return SystemInstallFiles::removeTree(path);
  }
  bool rename(const std::string& from, const std::string& to) override {
    step();
    return SystemInstallFiles::rename(from, to);
  }
  bool exchange(const std::string& a, const std::string& b) override {
    // Counted even when the exchange is then refused, so that an interruption between the refusal
    // and the renames replacing it is tried as well.
    step();
    if (!m_exchanges) return false;
    return SystemInstallFiles::exchange(a, b);
  }
  // Goes with the false from exchange(): it tells the caller that the failure means a missing
  // feature, which calls for the renames instead.
  bool unsupported() const override { return !m_exchanges || SystemInstallFiles::unsupported(); }
  int calls() const { return m_calls; }
  // Optional; receives the path about to be saved.
  std::function<void(const std::string&)> onSave;

 private:
  void step() {
    // Throws before the real call is made, so the disk holds exactly what the earlier calls did.
    // The counter has moved on by then, so the same object would let later calls through.
    if (m_calls++ == m_stopAt) throw Crash{};
  }
  int m_stopAt;
  bool m_exchanges;
  int m_calls = 0;
};

// The members are public because the refusal cases further down arrange the directory from
// functions outside the class.
class TreeInstallTest : public ::testing::Test {
 public:
  void SetUp() override { lay(); }

  // 1.0 in DIR (marked, as by hand), 2.0 staged, nothing beside DIR.
  void lay() {
    // The empty entry stands for DIR itself. Clearing its siblings too lets the interruption test
    // call lay() again in one test and start from the same point each time.
    for (const char* sibling : {"", ".ondravel-new", ".ondravel-aside", ".ondravel-previous", ".ondravel-journal"})
      testsupport::removeTree(app() + sibling);
    testsupport::removeTree(dir.sub("target"));
    for (const char* folder : {"app/bin", "app/doc", "target/bin", "target/doc"})
      std::filesystem::create_directories(dir.sub(folder));
    writeFile(dir.sub("app/bin/lumen"), "lumen 1.0\n");
    ::chmod(dir.sub("app/bin/lumen").c_str(), 0755);
    // This file exists only in 1.0 and new.txt only in 2.0, so a mixture of the two trees equals
    // neither listing.
    writeFile(dir.sub("app/doc/old.txt"), "only in 1.0\n");
    writeFile(dir.sub("app/") + kApplicationMark, "");
    writeFile(dir.sub("target/bin/lumen"), "lumen 2.0\n");
    ::chmod(dir.sub("target/bin/lumen").c_str(), 0750);
    writeFile(dir.sub("target/doc/new.txt"), "new in 2.0\n");
    ::chmod(dir.sub("target/doc/new.txt").c_str(), 0600);
    ASSERT_EQ(::symlink("bin/lumen", dir.sub("target/run").c_str()), 0);
    writeFile(dir.sub("target/") + kTargetMark, "mark\n");
    writeFile(dir.sub("Ondravel.ini"), kIni);
    // Taken before any command runs; these two listings are the reference for the comparisons in
    // the tests.
    oldTree = listing(app());
    newTree = listing(dir.sub("target"));
  }

  std::string app() const { return dir.sub("app"); }
  std::string ini() const { return iniPlace.empty() ? dir.sub("Ondravel.ini") : iniPlace; }
  StagedVersion staged() const { return {"2.0", dir.sub("target")}; }
  // A tree without the marks, which every installed tree and the staged one carry, nor the staged
  // tree's record.
  static Listing listing(const std::string& root) {
    // The marks and the record are left out so that a staged tree and the same tree once installed
    // compare equal.
    return treeListing(root, {kApplicationMark, kTargetMark, kStagedRecord});
  }
  std::string installedVersion() const {
    return ondravel::hostkit::getPrivateProfileString("Communication", "NUMERO_VERSION", "", 256, ini());
  }
  // Builds a new TreeInstall for each command, as separate runs of the program would, so a later
  // command can learn of an interrupted one only from the disk.
  std::string applyWith(InstallFiles& files, const std::optional<IndexAtHand>& index = std::nullopt) {
    TreeInstall install(app(), ini(), files);
    return install.apply(staged(), index);
  }
  std::string rollbackWith(InstallFiles& files) {
    TreeInstall install(app(), ini(), files);
    return install.rollback();
  }
  // Nothing beside DIR but the previous tree (when one is kept): no journal, no tree left half-way.
  void expectNoLeftover() const {
    // The previous tree is not in the list, since a successful apply keeps it on purpose.
    for (const char* sibling : {".ondravel-new", ".ondravel-aside", ".ondravel-journal"})
      EXPECT_FALSE(testsupport::fileExists(app() + sibling)) << sibling;
  }
  // What a crash may leave: DIR holding the old tree or the new one, whole, and NUMERO_VERSION
  // naming the new one only once it is in. Between the two renames that stand for an exchange, DIR
  // is absent and the old tree whole beside it.
  void expectWholeTree(const std::string& context) const {
    const Listing now = listing(app());
    // Accepted only when the old tree is complete under the aside name; a missing DIR with
    // anything less beside it fails.
    const bool betweenRenames = !testsupport::fileExists(app()) && listing(app() + ".ondravel-aside") == oldTree;
    EXPECT_TRUE(now == oldTree || now == newTree || betweenRenames) << context;
    // Checked in this direction only: the new tree may be in while the ini still names 1.0, but
    // never the reverse.
    if (installedVersion() == "2.0") {
      EXPECT_EQ(now, newTree) << context;
    }
  }

  TempDir dir;
  std::string iniPlace;  // where the ini is, when not beside DIR
  Listing oldTree;
  Listing newTree;
  SystemInstallFiles system;
};

TEST_F(TreeInstallTest, ApplyInstallsTheStagedTreeAndRollbackBringsTheOldOneBack) {
  EXPECT_EQ(applyWith(system), "2.0 installed in " + app() + " (1.0 kept for ondravel rollback)");
  EXPECT_EQ(listing(app()), newTree);
  EXPECT_EQ(listing(app() + ".ondravel-previous"), oldTree);
  // Compares the whole file, so a change to a comment, a line end or another key would fail.
  EXPECT_EQ(readFile(ini()), ondravel::hostkit::withProfileValue(kIni, "Communication", "NUMERO_VERSION", "2.0"));
  EXPECT_EQ(installedVersion(), "2.0");
  expectNoLeftover();

  EXPECT_EQ(rollbackWith(system),
            "1.0 brought back in " + app() + " (2.0 kept: ondravel rollback again brings it back)");
  EXPECT_EQ(listing(app()), oldTree);
  EXPECT_EQ(readFile(ini()), kIni);
  // A rollback swaps the installed and the previous tree, so a second one undoes the first and
  // returns to 2.0.
  EXPECT_EQ(rollbackWith(system).substr(0, 3), "2.0");
  EXPECT_EQ(listing(app()), newTree);
  EXPECT_EQ(installedVersion(), "2.0");
  expectNoLeftover();
}

// The staged record says the staged tree holds changes: the new tree is DIR's, without what they
// remove (a link on the way never followed), with the staged tree laid over it; it never carries
// the record.
TEST_F(TreeInstallTest, ChangesAreLaidOverTheInstalledTreeWithoutWhatTheyRemove) {
  writeFile(app() + "/doc/kept.txt", "kept from 1.0\n");
  std::filesystem::create_directories(dir.sub("elsewhere"));
  writeFile(dir.sub("elsewhere/victim"), "victim\n");
  // A link inside DIR that leads out of it. The record below asks to remove linked/victim, which
  // would delete a file elsewhere if the link were followed.
  ASSERT_EQ(::symlink(dir.sub("elsewhere").c_str(), (app() + "/linked").c_str()), 0);
  writeFile(dir.sub("target/") + kStagedRecord,
            "ondravel-staged 1\nversion 2.0\nform changes\nremove doc/old.txt\nremove linked/victim\n");
  // The expected tree is worked out in the same order as the installation: the old listing, less
  // the removed file, then the staged entries laid over it. The link stays in it, as nothing
  // removes the link itself.
  Listing expected = listing(app());
  expected.erase("doc/old.txt");
  for (const auto& [path, entry] : newTree) expected[path] = entry;
  applyWith(system);
  EXPECT_EQ(listing(app()), expected);
  EXPECT_EQ(readFile(app() + "/doc/kept.txt"), "kept from 1.0\n");
  EXPECT_EQ(readFile(dir.sub("elsewhere/victim")), "victim\n");
  EXPECT_FALSE(testsupport::fileExists(app() + "/" + kStagedRecord));
  expectNoLeftover();
}

TEST_F(TreeInstallTest, AWholeTreeIsInstalledWithoutItsRecord) {
  writeFile(dir.sub("target/") + kStagedRecord, "ondravel-staged 1\nversion 2.0\nform whole\n");
  applyWith(system);
  EXPECT_EQ(listing(app()), newTree);
  EXPECT_FALSE(testsupport::fileExists(app() + "/" + kStagedRecord));
}

TEST_F(TreeInstallTest, ARecordOfAnotherVersionOrForChangesWithoutAnInstalledTreeIsRefused) {
  // The record names 1.9 while the caller asks for 2.0; the two must agree before anything is
  // changed.
  writeFile(dir.sub("target/") + kStagedRecord, "ondravel-staged 1\nversion 1.9\nform whole\n");
  EXPECT_THROW(applyWith(system), InstallError);
  EXPECT_EQ(listing(app()), oldTree);
  writeFile(dir.sub("target/") + kStagedRecord, "ondravel-staged 1\nversion 2.0\nform changes\n");
  // Changes need a tree to be laid over. With DIR gone the apply must refuse, and must not create
  // DIR from the changes alone.
  testsupport::removeTree(app());
  EXPECT_THROW(applyWith(system), InstallError);
  EXPECT_FALSE(testsupport::fileExists(app()));
  expectNoLeftover();
}

TEST_F(TreeInstallTest, ASecondApplyKeepsOneGenerationAndTheSameVersionIsNotInstalledTwice) {
  applyWith(system);
  EXPECT_EQ(applyWith(system), "2.0 is installed in " + app() + " already");
  // Alters the staged tree in place to pass for a third version; the apply before copied it and
  // left it there.
  writeFile(dir.sub("target/bin/lumen"), "lumen 3.0\n");
  TreeInstall install(app(), ini(), system);
  install.apply({"3.0", dir.sub("target")}, std::nullopt);
  EXPECT_EQ(readFile(app() + "/bin/lumen"), "lumen 3.0\n");
  // One generation is kept: 2.0 takes the place of 1.0 as the previous tree, so 1.0 can no longer
  // be brought back.
  EXPECT_EQ(readFile(app() + ".ondravel-previous/bin/lumen"), "lumen 2.0\n");
  EXPECT_EQ(installedVersion(), "3.0");
}

TEST_F(TreeInstallTest, AFirstInstallMakesTheDirectoryAndHasNothingToBringBack) {
  testsupport::removeTree(app());
  // The message names no kept version, since there was no tree before this one.
  EXPECT_EQ(applyWith(system), "2.0 installed in " + app());
  EXPECT_EQ(listing(app()), newTree);
  try {
    rollbackWith(system);
    ADD_FAILURE() << "a rollback without a previous tree went through";
  } catch (const InstallError& refused) {
    EXPECT_NE(std::string(refused.what()).find("no previous tree to bring back"), std::string::npos);
  }
  EXPECT_EQ(listing(app()), newTree);
}

TEST_F(TreeInstallTest, NumeroVersionIsWrittenOnlyOnceTheNewTreeIsIn) {
  StoppingFiles files(-1);
  std::string seenInDirectory;
  files.onSave = [&](const std::string& path) {
    // Saves of other files, such as the journal, also reach the hook and are passed over. If the
    // ini were never saved through this call, the string would stay empty and the comparison below
    // would fail.
    if (path == ini()) seenInDirectory = readFile(app() + "/bin/lumen");
  };
  applyWith(files);
  EXPECT_EQ(seenInDirectory, "lumen 2.0\n");
}

TEST_F(TreeInstallTest, AFileInUseStaysReadableAcrossTheSwapAndTheNextApply) {
  // An open descriptor keeps the file's content alive after its name is gone, provided the install
  // replaces files and never writes into the old ones.
  const int held = ::open((app() + "/bin/lumen").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  applyWith(system);
  writeFile(dir.sub("target/bin/lumen"), "lumen 3.0\n");
  TreeInstall(app(), ini(), system).apply({"3.0", dir.sub("target")}, std::nullopt);  // 1.0's tree is gone
  char content[64] = {};
  // "lumen 1.0" and its line feed make 10 bytes. The read starts at offset 0 and leaves the zeroed
  // last byte of the buffer as the terminator.
  EXPECT_EQ(::pread(held, content, sizeof content - 1, 0), 10);
  EXPECT_STREQ(content, "lumen 1.0\n");
  ::close(held);
}

// Every step of an apply interrupted, with and without the exchange of names: the directory holds
// a whole tree, and the next apply, or a rollback, completes from there.
TEST_F(TreeInstallTest, AnApplyStoppedAtEachStepIsFinishedOrUndoneByTheNextCommand) {
  for (const bool exchanges : {true, false}) {
    for (const bool thenRollback : {false, true}) {
      // The stop moves one call further each round, and the loop ends with the first apply that
      // runs to its end, so no count of steps has to be kept up to date here.
      for (int stopAt = 0;; ++stopAt) {
        const std::string context = "stopped at call " + std::to_string(stopAt) + (exchanges ? "" : ", no exchange") +
                                    (thenRollback ? ", then rollback" : ", then apply");
        lay();
        StoppingFiles files(stopAt, exchanges);
        bool stopped = false;
        try {
          // Only Crash is caught; an InstallError at this point would be a real failure and ends
          // the test.
          applyWith(files);
        } catch (const Crash&) {
          stopped = true;
        }
        expectWholeTree(context);
        if (thenRollback) {
          // Stopped before its journal, the apply had begun nothing: there is nothing to bring back.
          const bool begun = testsupport::fileExists(app() + ".ondravel-journal") || listing(app()) == newTree;
          if (begun) {
            rollbackWith(system);
          } else {
            EXPECT_THROW(rollbackWith(system), InstallError) << context;
          }
          EXPECT_EQ(listing(app()), oldTree) << context;
          EXPECT_EQ(installedVersion(), "1.0") << context;
        } else {
          // Runs with the plain system calls, so the recovery also has to cope with a tree left by
          // the variant without exchange.
          applyWith(system);
          EXPECT_EQ(listing(app()), newTree) << context;
          EXPECT_EQ(listing(app() + ".ondravel-previous"), oldTree) << context;
          EXPECT_EQ(installedVersion(), "2.0") << context;
        }
        expectNoLeftover();
        if (!stopped) break;
        // Guards against an endless loop should an apply make more and more calls; raise the limit
        // if an apply really comes to need more than 40.
        ASSERT_LT(stopAt, 40) << "the apply never ends";
      }
    }
  }
}

TEST_F(TreeInstallTest, ARollbackStoppedAtEachStepIsFinishedByTheNextRollback) {
  for (int stopAt = 0;; ++stopAt) {
    const std::string context = "stopped at call " + std::to_string(stopAt);
    // Puts 2.0 in again for each round, which works because an apply leaves the staged tree where
    // it is.
    applyWith(system);
    StoppingFiles files(stopAt);
    bool stopped = false;
    try {
      rollbackWith(files);
    } catch (const Crash&) {
      stopped = true;
    }
    const Listing now = listing(app());
    // Stricter than expectWholeTree: DIR may not be missing here, as this run does not refuse the
    // exchange of names.
    EXPECT_TRUE(now == oldTree || now == newTree) << context;
    // Only after a stop: a rollback that had finished would be reversed by a second one, bringing
    // 2.0 back.
    if (stopped) rollbackWith(system);
    EXPECT_EQ(listing(app()), oldTree) << context;
    EXPECT_EQ(installedVersion(), "1.0") << context;
    expectNoLeftover();
    // Back to the start: 1.0 in DIR, no previous tree.
    testsupport::removeTree(app() + ".ondravel-previous");
    if (!stopped) break;
    ASSERT_LT(stopAt, 40) << "the rollback never ends";
  }
}

}  // namespace

namespace {

constexpr const char* kIndexHeader = "ondravel-index 1\napplication App\nserial 3\nexpires 2027-01-06T07:06:22Z\n";

// One reason to refuse an apply. A null arrange leaves the layout as the fixture made it, and the
// index is passed to apply as it is.
struct Refusal {
  const char* name;
  std::function<void(TreeInstallTest&)> arrange;
  std::optional<IndexAtHand> index;
  const char* says;  // the cause and what to change
};

// Takes the parameter through WithParamInterface because the fixture is already a Test;
// TestWithParam would bring in a second Test base.
class InstallRefusalTest : public TreeInstallTest, public ::testing::WithParamInterface<Refusal> {};

// Each refusal is one line, and leaves the directory, its siblings and the ini as they were.
TEST_P(InstallRefusalTest, RefusesInOneLineAndChangesNothing) {
  const Refusal& refusal = GetParam();
  if (refusal.arrange) refusal.arrange(*this);
  // A skip inside arrange returns from that function alone, so the test has to look for it and
  // leave by itself.
  if (::testing::Test::IsSkipped()) return;
  // Taken after arrange, which may have altered DIR, so this and not oldTree is what a refusal
  // must preserve.
  const Listing before = listing(app());
  try {
    applyWith(system, refusal.index);
    ADD_FAILURE() << "apply went through";
  } catch (const InstallError& refused) {
    const std::string line = refused.what();
    EXPECT_NE(line.find(refusal.says), std::string::npos) << line;
    // A single line, so that the message can be shown as it stands.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_EQ(listing(app()), before);
  EXPECT_EQ(readFile(ini()), kIni);
  expectNoLeftover();
  EXPECT_FALSE(testsupport::fileExists(app() + ".ondravel-previous"));
}

// DIR a link to a directory of another file system, where the renames beside DIR cannot reach.
void onAnotherFileSystem(TreeInstallTest& test) {
  static testsupport::OtherFileSystemDir other;
  if (!other.available()) GTEST_SKIP() << "no second file system on this machine";
  // The process number keeps test programs that run at the same time out of each other's
  // directory.
  const std::string elsewhere = other.sub("app-" + std::to_string(::getpid()));
  testsupport::removeTree(elsewhere);
  std::filesystem::create_directories(elsewhere);
  // The mark is set so that the apply is refused for the file system and not for an unmarked
  // directory.
  writeFile(elsewhere + "/" + kApplicationMark, "");
  testsupport::removeTree(test.dir.sub("app"));
  ASSERT_EQ(::symlink(elsewhere.c_str(), test.dir.sub("app").c_str()), 0);
}

// The two index cases differ in kind: one index lacks 2.0 altogether, the other lists it before
// 1.0. The order of the version lines decides what comes after what, not the numbers, so 2.0 is
// refused there.
INSTANTIATE_TEST_SUITE_P(
    Refusals, InstallRefusalTest,
    ::testing::Values(
        Refusal{"Unmarked", [](TreeInstallTest& t) { ::unlink(t.dir.sub("app/.ondravel-application").c_str()); },
                std::nullopt, "is not the application's directory: it holds files and no mark .ondravel-application"},
        Refusal{"OtherFileSystem", onAnotherFileSystem, std::nullopt, "is on another file system than"},
        Refusal{"VersionNotInTheIndex", nullptr,
                IndexAtHand{"liste.txt.index", std::string(kIndexHeader) + "version 1.0 0 0\nversion 1.1 0 0\nend\n"},
                "the staged version 2.0 is not in the release index liste.txt.index"},
        Refusal{"VersionNotAfterTheInstalledOne", nullptr,
                IndexAtHand{"liste.txt.index", std::string(kIndexHeader) + "version 2.0 0 0\nversion 1.0 0 0\nend\n"},
                "the staged version 2.0 does not come after NUMERO_VERSION 1.0 in the release index"},
        Refusal{"NoStagedTree", [](TreeInstallTest& t) { testsupport::removeTree(t.dir.sub("target")); }, std::nullopt,
                "is no directory: run ondravel update again (CIBLE)"},
        Refusal{"IniInsideTheDirectory",
                [](TreeInstallTest& t) {
                  // Moves the ini for the fixture as well: ini() then answers this path, so both
                  // the apply and the later comparison with kIni use it.
                  t.iniPlace = t.dir.sub("app/Ondravel.ini");
                  writeFile(t.iniPlace, kIni);
                },
                std::nullopt, "keep Ondravel.ini outside the application's directory"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The counterpart of the two index refusals: with 2.0 listed after 1.0 the same call goes through,
// so those fail because of their index and not because one is given.
TEST_F(TreeInstallTest, AnIndexThatNamesTheStagedVersionAfterTheInstalledOneLetsItIn) {
  const IndexAtHand index{"liste.txt.index", std::string(kIndexHeader) + "version 1.0 0 0\nversion 2.0 0 0\nend\n"};
  applyWith(system, index);
  EXPECT_EQ(listing(app()), newTree);
}

}  // namespace

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "hostkit/WorkingZones.h"
#include "manager/ZoneSafety.h"
#include "platform/Module.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

// zones/work and kept/{cwd,lib,host/bin} exist; zones/tolib and zones/toroot are links.
class ZoneSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* level : {"zones/work", "kept/cwd", "kept/lib", "kept/host/bin"})
      fs::create_directories(dir.sub(level));
    fs::create_directory_symlink(dir.sub("kept/lib"), dir.sub("zones/tolib"));
    fs::create_directory_symlink("/", dir.sub("zones/toroot"));
    // The order counts: a target that holds all three directories is expected to be refused in the
    // name of the first.
    kept = {{"le répertoire courant", dir.sub("kept/cwd")},
            {"le répertoire du composant", dir.sub("kept/lib")},
            {"le répertoire du programme hôte", dir.sub("kept/host/bin")}};
  }
  TempDir dir;
  std::vector<zonesafety::KeptDirectory> kept;
};

struct ZoneCase {
  const char* name;
  std::string extract, cible;
  const char* reason;  // a part of the refusal; null when accepted
};

void expectRefusals(const std::vector<ZoneCase>& cases, const std::vector<zonesafety::KeptDirectory>& kept) {
  for (const ZoneCase& c : cases) {
    const std::string refusal = zonesafety::refusal(c.extract, c.cible, kept);
    if (!c.reason) {
      EXPECT_EQ(refusal, "") << c.name;
    } else {
      EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.name << ": " << refusal;
    }
  }
}

TEST_F(ZoneSafety, ATargetThatHoldsWhatTheComponentDoesNotOwnIsRefused) {
  const std::vector<ZoneCase> cases = {
      {"separate zones", dir.sub("zones/work"), dir.sub("zones/target"), nullptr},
      {"zones still to be created", dir.sub("zones/new/work"), dir.sub("zones/new/target"), nullptr},
      {"a target inside the working directory", dir.sub("zones/work"), dir.sub("zones/work/target"), nullptr},
      {"a target beside a kept directory", dir.sub("zones/work"), dir.sub("kept/host/target"), nullptr},
      {"empty target", dir.sub("zones/work"), "", "CIBLE est vide"},
      {"empty working directory", "", dir.sub("zones/target"), "EXTRACT est vide"},
      {"the root", dir.sub("zones/work"), "/", "est la racine"},
      {"the root through a link", dir.sub("zones/work"), dir.sub("zones/toroot"), "est la racine"},
      {"the root through dots", dir.sub("zones/work"), dir.sub("zones/new/../../../../../../../../../../.."),
       "est la racine"},
      {"the working directory itself", dir.sub("zones/work"), dir.sub("zones/work/"), "le même répertoire"},
      {"the same new directory", dir.sub("zones/new"), dir.sub("zones/x/../new"), "le même répertoire"},
      {"a parent of the working directory", dir.sub("zones/work/deep"), dir.sub("zones"), "contient EXTRACT"},
      {"a new parent of a new working directory", dir.sub("zones/n/w"), dir.sub("zones/n"), "contient EXTRACT"},
      {"the current directory", dir.sub("zones/work"), dir.sub("kept/cwd"), "le répertoire courant"},
      {"a working directory inside a kept directory", dir.sub("kept/cwd/work"), dir.sub("zones/target"), nullptr},
      {"the current directory as working directory", dir.sub("kept/cwd"), dir.sub("zones/target"), "EXTRACT"},
      {"the host's directory as working directory", dir.sub("kept/host/bin/."), dir.sub("zones/target"),
       "le répertoire du programme hôte"},
      {"the root as working directory", "/", dir.sub("zones/target"), "EXTRACT '/' est la racine"},
      {"a parent of every kept directory", dir.sub("zones/work"), dir.sub("kept"), "le répertoire courant"},
      {"the component's directory through a link", dir.sub("zones/work"), dir.sub("zones/tolib"),
       "le répertoire du composant"},
      {"a parent of the host's directory", dir.sub("zones/work"), dir.sub("kept/host"),
       "le répertoire du programme hôte"},
      {"the host's parent through a missing level", dir.sub("zones/work"), dir.sub("zones/missing/../../kept/host"),
       "le répertoire du programme hôte"},
  };
  expectRefusals(cases, kept);
  EXPECT_FALSE(fs::exists(dir.sub("zones/new")));  // checking creates nothing
}

// The link is followed before the .. is applied: zones/tolib leads to kept/lib, whose parent is
// kept. Cutting the text instead would give zones, and the reason would then be that it contains
// EXTRACT.
TEST_F(ZoneSafety, TheRefusalNamesTheResolvedPaths) {
  // The message carries resolved paths, and the temporary directory may itself be reached through
  // a link.
  const std::string base = fs::canonical(dir.path()).string();
  EXPECT_EQ(zonesafety::refusal(dir.sub("zones/work"), dir.sub("zones/tolib/.."), kept),
            "CIBLE '" + base + "/kept' est ou contient le répertoire courant '" + base + "/kept/cwd'");
}

TEST_F(ZoneSafety, TheLocalSourceIsKeptWhenOneIsConfigured) {
  // Not created, so the comparison must work for a source that does not exist.
  const std::string depot = dir.sub("src/depot");
  const std::vector<zonesafety::KeptDirectory> withSource = zonesafety::keptDirectories(depot);
  const std::vector<zonesafety::KeptDirectory> process = zonesafety::processDirectories();
  // The source is added behind the process's own directories, and an empty one adds nothing.
  ASSERT_EQ(withSource.size(), process.size() + 1);
  EXPECT_EQ(withSource.back().path, depot);
  EXPECT_EQ(zonesafety::keptDirectories("").size(), process.size());
  const struct {
    std::string extract, cible;
    const char* reason;  // null when accepted
  } cases[] = {
      {dir.sub("zones/work"), depot, "CIBLE"},
      {dir.sub("zones/work"), dir.sub("src"), "CIBLE"},
      {depot, dir.sub("zones/target"), "EXTRACT"},
      {dir.sub("zones/work"), depot + "/target", nullptr},
      {depot + "/work", dir.sub("zones/target"), nullptr},
  };
  for (const auto& c : cases) {
    const std::string refusal = zonesafety::refusal(c.extract, c.cible, withSource);
    if (!c.reason) {
      EXPECT_EQ(refusal, "") << c.extract << " " << c.cible;
    } else {
      // rfind() from position 0 matches at the start alone, so the zone that is blamed must come
      // first in the message.
      EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << refusal;
      EXPECT_NE(refusal.find("le répertoire source local (LOCAL_DIR)"), std::string::npos) << refusal;
    }
  }
}

TEST_F(ZoneSafety, TheProcessKeepsItsCurrentDirectoryItsOwnFileAndItsProgram) {
  const std::string previous = fs::current_path().string();
  ASSERT_EQ(::chdir(dir.sub("kept/cwd").c_str()), 0);
  const std::vector<zonesafety::KeptDirectory> process = zonesafety::processDirectories();
  // Going back comes before the assertions on the list, since a fatal one would leave the process
  // in kept/cwd.
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  const std::string program = fs::path(platform::executablePath()).parent_path().string();
  ASSERT_EQ(process.size(), 3u);
  EXPECT_EQ(fs::canonical(process[0].path), fs::canonical(dir.sub("kept/cwd")));
  EXPECT_EQ(process[1].path, program);  // linked into the test program, the component's file is the program
  EXPECT_EQ(process[2].path, program);
}

TEST_F(ZoneSafety, TheHomeDirectoryAndItsParentsAreRefusedLikeTheRoot) {
  fs::create_directories(dir.sub("users/me/projects"));
  const testsupport::ScopedVariable home("HOME", dir.sub("users/me"));
  const char* const kHome = "est ou contient le répertoire personnel de l'utilisateur";
  expectRefusals(
      {
          {"the home directory", dir.sub("zones/work"), dir.sub("users/me"), kHome},
          {"the home directory through dots", dir.sub("zones/work"), dir.sub("users/me/projects/.."), kHome},
          {"a parent of the home directory", dir.sub("zones/work"), dir.sub("users"), kHome},
          {"the home directory as working directory", dir.sub("users/me"), dir.sub("zones/target"), kHome},
          {"a parent of it as working directory", dir.sub("users"), dir.sub("zones/target"), kHome},
          {"a target of its own in the home directory", dir.sub("zones/work"), dir.sub("users/me/staging"), nullptr},
          {"a working directory of its own in it", dir.sub("users/me/projects/work"), dir.sub("zones/target"), nullptr},
      },
      kept);
  const std::string me = fs::canonical(dir.sub("users/me")).string();
  EXPECT_EQ(zonesafety::refusal(dir.sub("zones/work"), dir.sub("users"), kept),
            "CIBLE '" + fs::canonical(dir.sub("users")).string() + "' " + kHome + " '" + me + "'");
  EXPECT_EQ(zonesafety::refusal(dir.sub("users/me"), dir.sub("zones/target"), kept),
            "EXTRACT '" + me + "' " + kHome + " '" + me + "'");
}

TEST_F(ZoneSafety, APathStartingWithATildeIsRefused) {
  std::vector<zonesafety::KeptDirectory> withSource = kept;
  withSource.push_back({"le répertoire source local (LOCAL_DIR)", "~/depot/"});
  const struct {
    std::string extract, cible;
    const std::vector<zonesafety::KeptDirectory>& kept;
    const char* refusal;
  } cases[] = {
      {dir.sub("zones/work"), "~/staging", kept, "CIBLE '~/staging' commence par '~'"},
      {dir.sub("zones/work"), "~", kept, "CIBLE '~' commence par '~'"},
      {"~user/work", dir.sub("zones/target"), kept, "EXTRACT '~user/work' commence par '~'"},
      {dir.sub("zones/work"), dir.sub("zones/target"), withSource,
       "le répertoire source local (LOCAL_DIR) '~/depot/' commence par '~'"},
  };
  for (const auto& c : cases) {
    const std::string refusal = zonesafety::refusal(c.extract, c.cible, c.kept);
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    EXPECT_NE(refusal.find("donnez le chemin complet"), std::string::npos) << refusal;
  }
  EXPECT_EQ(zonesafety::refusal(dir.sub("zones/work"), dir.sub("zones/a~b"), kept), "");  // '~' inside a name
}

// Whether the target may be taken as the component's own; the flag file of an earlier staging
// names zones/staged.
TEST_F(ZoneSafety, OnlyATargetTheComponentOwnsMayBeEmptied) {
  const std::string flag = dir.sub("zones/work/MajDist.tmp");
  writeFile(flag, "1.0|" + fs::canonical(dir.path()).string() + "/zones/staged\n");
  for (const char* level : {"zones/empty", "zones/user/Documents"}) fs::create_directories(dir.sub(level));
  writeFile(dir.sub("zones/user/Documents/thesis.odt"), "four years");
  for (const char* target : {"marked", "staged", "elsewhere", "marklink", "markdir"}) {
    fs::create_directories(dir.sub("zones/") + target + "/app");
    writeFile(dir.sub("zones/") + target + "/app/old.txt", "1.0");
  }
  writeFile(dir.sub("zones/marked/") + kTargetMark, "");
  fs::create_directories(dir.sub("zones/markdir/") + kTargetMark);
  fs::create_symlink(dir.sub("zones/marked/") + kTargetMark, dir.sub("zones/marklink/") + kTargetMark);
  const struct {
    const char* target;
    bool refused;
  } cases[] = {
      {"missing", false}, {"empty", false},    {"marked", false},  {"staged", false},
      {"user", true},     {"elsewhere", true}, {"marklink", true}, {"markdir", true},
  };
  for (const auto& c : cases) {
    const std::string target = dir.sub("zones/") + c.target;
    const std::string refusal = zonesafety::ownershipRefusal(target, flag);
    if (!c.refused) {
      EXPECT_EQ(refusal, "") << c.target;
    } else {
      EXPECT_EQ(refusal, "CIBLE '" + target + "' n'est pas vide et ne porte pas la marque .ondravel-target du " +
                             "composant : ses fichiers seraient supprimés au début de chaque mise à jour ; videz-le " +
                             "ou choisissez un autre répertoire")
          << c.target;
    }
  }
  EXPECT_NE(zonesafety::ownershipRefusal(dir.sub("zones/staged"), dir.sub("zones/no-flag")), "");
  EXPECT_TRUE(fs::exists(dir.sub("zones/user/Documents/thesis.odt")));  // checking deletes nothing
}

}  // namespace

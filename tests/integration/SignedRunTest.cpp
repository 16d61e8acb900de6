// Runs with [Security] PUBLIC_KEY set, through the exports, with packages and signatures made by
// ondravel-publish and the real minisign program: from nginx, from a local directory and from the
// store. Every refused version ends with its signature code and leaves nothing staged or stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "UpdateServer.h"
#include "signature/Sha256.h"
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/Minisign.h"

namespace {

using namespace testsupport;

// The tests compare whole lines of nginx's access log with this text, so the order and spelling of
// the parameters count: agent("URLVersion", "1.1") gives "GET
// /updates/URLVersion?openagent&Langue=FR&nom=App&passwd=T44&version=1.1 HTTP/1.1".
std::string agent(const std::string& name, const std::string& version) {
  return "GET /updates/" + name + "?openagent&Langue=FR&nom=App&passwd=T44&version=" + version + " HTTP/1.1";
}

std::vector<std::string> requestLines(const std::vector<AccessEntry>& log) {
  std::vector<std::string> lines;
  for (const AccessEntry& entry : log) lines.push_back(entry.requestLine);
  return lines;
}

bool requested(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Changes the first occurrence only, and returns the text as it was when from is absent. Callers
// that patch a package pass two strings of equal length, so that every later byte keeps its
// offset.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class SignedFixture : public ComponentFixture {
 public:
  // GTEST_SKIP returns from this function alone, so a derived SetUp has to ask IsSkipped() before
  // it goes on.
  void SetUp() override {
    ComponentFixture::SetUp();
    if (!MinisignKey::available()) GTEST_SKIP() << "minisign is not installed";
    settings["Security/PUBLIC_KEY"] = key.publicKeyLine();
  }

  // The signature of a package text, made by the key.
  std::string signed_(const MinisignKey& by, const std::string& package, const std::string& comment,
                      bool legacy = false) {
    // One path serves every call: the file is overwritten each time and only the returned
    // signature text is kept.
    const std::string path = scratch.sub("package");
    writeFile(path, package);
    return by.sign(path, comment, legacy);
  }

  // Closes and initialises again, so settings changed since the last run take effect; a test edits
  // settings first and calls this afterwards. The checks inside are EXPECTs because a function
  // that returns a value cannot use ASSERT.
  Codes runTo(const std::string& target, uint32_t offered) {
    closeOndravel();
    initialise();
    // Counts what the source announces, not what the run will install: a run to 1.1 on a server
    // that publishes 1.1 and 1.2 still expects 2.
    EXPECT_EQ(versionCount(), offered);
    downloadUntil(target.c_str());
    EXPECT_TRUE(waitForRun());
    return codes();
  }

  // Nothing of the version staged or stored, and nothing of it left in the working directory.
  void expectNothingOf(const std::string& fileName) {
    // The file name takes the underscore form of the version: "1_1" stands for inter1_1.zip and
    // inter1_1.zip.minisig, looked for both in the store (work/MajListe) and directly in work.
    EXPECT_TRUE(stagedTreeOf(dir.sub("target")).empty());
    EXPECT_FALSE(fileExists(dir.sub("work/MajDist.tmp")));
    for (const std::string place : {"work/MajListe/", "work/"}) {
      EXPECT_FALSE(fileExists(dir.sub(place + "inter" + fileName + ".zip"))) << place;
      EXPECT_FALSE(fileExists(dir.sub(place + "inter" + fileName + ".zip.minisig"))) << place;
    }
  }

  TempDir scratch;
  MinisignKey key;
};

const std::vector<PublishedVersion> kVersions = {
    {"1.1", "Premiere.", false, {{"a.txt", "a of 1.1"}, {"bin/run.sh*", "#!/bin/sh\necho 1.1\n"}}, {50, 120}},
    {"1.2", "Seconde.", false, {{"a.txt", "a of 1.2"}, {"b.txt", std::string(3000, 'b')}}, {}}};

class SignedServerRun : public SignedFixture {
 public:
  void SetUp() override {
    SignedFixture::SetUp();
    // Without this return, a skip decided in the base SetUp would still let the publication below
    // run with a key that minisign could not make.
    if (IsSkipped()) return;
    if (!NginxServer::available()) GTEST_SKIP() << "nginx is not installed";
    // The same pair as NOM_NOTES and MOT_DE_PASSE_NOTES in testSettings.
    nginx.setBasicAuth("notes", "secret");
    // Has to precede publish(), which reads signKey while it builds the publisher's arguments;
    // with an empty signKey no --sign-key is passed.
    server.signKey = key.secretKeyFile();
    server.publish(nginx, "1.0", kVersions);
    nginx.start();
    settings["Communication/URL_LANCEMENT"] = nginx.url("/updates");
  }

  // Path of the file nginx serves as the SignatureVersion answer for a version. Tests rewrite or
  // remove it to change that one answer without publishing again.
  std::string signatureAnswer(const std::string& version) const {
    return nginx.root() + "/updates/SignatureVersion.answers/" + version;
  }

  NginxServer nginx;
  UpdateServer server;
};

TEST_F(SignedServerRun, SignedVersionsAreVerifiedBeforeTheirPartsAndStoredWithTheirSignatures) {
  LogCapture log;
  // The target is 1.2, yet the run passes through 1.1 first: each version is fetched, verified and
  // staged in turn.
  EXPECT_EQ(runTo("1.2", 2), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  // Bienvenue, the index and the two version lists, the index again as the run starts, then 1.1.
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(14));
  // Entries 0 to 4 are the five requests named above; 1.1 takes the next six, 5 to 10: its
  // address, its signature, three parts and the confirmation. Waiting for 14 entries reaches into
  // the requests of 1.2, which a check below looks for.
  const std::vector<std::string> firstVersion(lines.begin() + 5, lines.begin() + 11);
  // The signature is asked for ahead of the first part, which lets a bad one be refused before any
  // of the package is transferred. The confirmation comes after the last part.
  EXPECT_EQ(firstVersion, (std::vector<std::string>{agent("URLVersion", "1.1"), agent("SignatureVersion", "1.1"),
                                                    "GET /" + UpdateServer::partPath("1.1", 1) + " HTTP/1.1",
                                                    "GET /" + UpdateServer::partPath("1.1", 2) + " HTTP/1.1",
                                                    "GET /" + UpdateServer::partPath("1.1", 3) + " HTTP/1.1",
                                                    agent("ConfirmeTelechargement", "1.1")}));
  EXPECT_TRUE(requested(lines, agent("SignatureVersion", "1.2")));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter1_1.zip.minisig")), readFile(signatureAnswer("1.1")));
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter1_2.zip.minisig")), readFile(signatureAnswer("1.2")));
  // The trusted comment chains the versions: 1.2 names 1.1 as its previous, as 1.1 names the
  // baseline 1.0.
  EXPECT_TRUE(log.contains("application=App version=1.2 previous=1.1"));
  EXPECT_FALSE(log.contains("les paquets ne sont pas vérifiés"));

  // The next run stages both again from the store, each verified again.
  log.clear();
  EXPECT_EQ(runTo("1.2", 2), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  // One line for each of the two versions. The clear above matters, since the first run logged its
  // own verifications.
  EXPECT_EQ(log.count("Paquet vérifié"), 2u);
  EXPECT_EQ(readFile(dir.sub("target/b.txt")), std::string(3000, 'b'));
}

TEST_F(SignedServerRun, TheLegacyFormIsAccepted) {
  // Replaces the published answer with a legacy signature over the same bytes. What is signed is
  // the whole zip kept by UpdateServer, not its separate parts.
  writeFile(signatureAnswer("1.1"),
            signed_(key, server.packages().at("1.1"), "application=App version=1.1 previous=1.0", true));
  EXPECT_EQ(runTo("1.1", 2), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.1");
}

TEST_F(SignedServerRun, WithoutAKeyNoSignatureIsAskedAndTheLogSaysSo) {
  // The server goes on offering signatures; only the client's setting is gone, so the absence of
  // the request is the component's own choice.
  settings.erase("Security/PUBLIC_KEY");
  LogCapture log;
  EXPECT_EQ(runTo("1.1", 2), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_FALSE(requested(requestLines(nginx.waitForAccessLog(6)), agent("SignatureVersion", "1.1")));
  EXPECT_EQ(log.count("les paquets ne sont pas vérifiés"), 1u);
  EXPECT_FALSE(fileExists(dir.sub("work/MajListe/inter1_1.zip.minisig")));
}

// A good run on a fresh working directory, from the server, logs no warning and no error: with a
// key none at all, without one only the line that says packages are not verified. The thread's
// end is logged, as information.
TEST_F(SignedServerRun, AGoodRunOnANewWorkingDirectoryLogsNoWarningOrError) {
  // The pass with the key has to come first, because the second one erases the setting for good.
  for (const bool withKey : {true, false}) {
    SCOPED_TRACE(withKey ? "with a key" : "without a key");
    if (!withKey) settings.erase("Security/PUBLIC_KEY");
    std::filesystem::remove_all(dir.sub("work"));
    std::filesystem::remove_all(dir.sub("target"));
    // Declared inside the loop, so each pass judges only its own lines.
    LogCapture log;
    EXPECT_EQ(runTo("1.2", 2), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
    EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.2");
    // Closing before the log is read lets the line about the thread's end be among those checked.
    closeOndravel();
    EXPECT_TRUE(log.contains("code de retour du thread : 0", "INFO"));
    for (const LogLine& line : log.lines()) {
      // The exemption holds only in the pass without a key; the same warning in the pass with a
      // key fails the test.
      const bool unverified = !withKey && line.message.find("les paquets ne sont pas vérifiés") != std::string::npos;
      const bool quiet = line.level != "WARN" && line.level != "ERROR" && line.level != "FATAL";
      EXPECT_TRUE(quiet || unverified) << line.level << " " << line.message;
    }
  }
}

// Tampering holds a function that takes this class, and the class takes Tampering as its
// parameter, so one of them has to be declared ahead.
class SignedServerRefusal;

// One change to what the server sends for 1.1, and the code that refuses it.
struct Tampering {
  // Also the source of the test's name, so it must stay distinct from the other rows once
  // punctuation and spaces have become underscores.
  const char* what;
  // Runs after SetUp has published and started the server, and before the component is
  // initialised, so it may change both the served files and the settings.
  std::function<void(SignedServerRefusal&)> apply;
  int32_t secondary;
  // Whether part 1 is expected in the access log: false for a refusal decided on the signature
  // file alone, true where the package bytes are what gives it away.
  bool partsFetched;
};

class SignedServerRefusal : public SignedServerRun, public ::testing::WithParamInterface<Tampering> {
 public:
  void writeSignature(const std::string& text) { writeFile(signatureAnswer("1.1"), text); }
  void acceptWithoutIndex() { settings["Security/REQUIRE_INDEX"] = "0"; }
  std::string goodSignature() const { return readFile(signatureAnswer("1.1")); }
  std::string signedFor(const MinisignKey& by, const std::string& comment) {
    return signed_(by, server.packages().at("1.1"), comment);
  }
  // Flips the lowest bit of the middle byte, so the size stays right and only a check of the
  // content can notice. The index counts from 1 as in partPath: part 2 of 1.1 has 70 bytes, and
  // its byte 35 changes.
  void changePart(size_t index) {
    const std::string path = nginx.root() + "/" + UpdateServer::partPath("1.1", index);
    std::string content = readFile(path);
    content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 1);
    writeFile(path, content);
  }
  MinisignKey otherKey;
  // The trusted comment that is right for 1.1, so that a signature made with otherKey is wrong in
  // its key and in nothing else.
  const std::string comment = "application=App version=1.1 previous=1.0";
};

TEST_P(SignedServerRefusal, EndsWithItsCodeAndNothingStagedStoredOrConfirmed) {
  GetParam().apply(*this);
  // The run aims at 1.2 although 1.1 is the altered version: it must stop at 1.1, and the check
  // below that 1.2 was not requested proves it. The result stays a success, as the initialisation
  // went well; the failure shows in the other two codes.
  EXPECT_EQ(runTo("1.2", 2), (Codes{code::kResultSuccess, code::kVersionFailed, GetParam().secondary}));
  expectNothingOf("1_1");
  const std::vector<std::string> lines = requestLines(nginx.waitForAccessLog(5));
  EXPECT_FALSE(requested(lines, agent("ConfirmeTelechargement", "1.1")));
  EXPECT_FALSE(requested(lines, agent("URLVersion", "1.2")));
  // Compared for equality, so it fails both when parts are fetched needlessly and when they are
  // not fetched at all.
  EXPECT_EQ(requested(lines, "GET /" + UpdateServer::partPath("1.1", 1) + " HTTP/1.1"), GetParam().partsFetched);
  EXPECT_FALSE(fileExists(dir.sub("work/inter0.tmp")));
  EXPECT_EQ(state().find("FIN_OK"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EachRefusal, SignedServerRefusal,
    ::testing::Values(
        Tampering{"missing", [](SignedServerRefusal& r) { std::filesystem::remove(r.signatureAnswer("1.1")); },
                  code::kSignatureMissing, false},
        Tampering{"empty", [](SignedServerRefusal& r) { writeFile(r.signatureAnswer("1.1"), ""); },
                  code::kSignatureMissing, false},
        Tampering{"4 MiB long", [](SignedServerRefusal& r) { r.writeSignature(std::string(4u << 20, 'x')); },
                  code::kSignatureMalformed, false},
        Tampering{"truncated", [](SignedServerRefusal& r) { r.writeSignature(r.goodSignature().substr(0, 150)); },
                  code::kSignatureMalformed, false},
        Tampering{"garbled",
                  [](SignedServerRefusal& r) { r.writeSignature(replaced(r.goodSignature(), "\nRU", "\nR*")); },
                  code::kSignatureMalformed, false},
        Tampering{"another key", [](SignedServerRefusal& r) { r.writeSignature(r.signedFor(r.otherKey, r.comment)); },
                  code::kSignatureOtherKey, false},
        // Accepted without an index ([Security] REQUIRE_INDEX=0), the signature refuses it; with its
        // index, the part's digest, before the next part is asked for.
        Tampering{"one changed byte in a part",
                  [](SignedServerRefusal& r) {
                    // Both steps are needed: the index has to be gone for the changed part to get
                    // as far as the signature check, and the setting lets the run proceed without
                    // it.
                    r.acceptWithoutIndex();
                    UpdateServer::withdrawIndex(r.nginx);
                    r.changePart(2);
                  },
                  code::kSignatureMismatch, true},
        Tampering{"one changed byte in the first part under the index", [](SignedServerRefusal& r) { r.changePart(1); },
                  code::kIndexMismatch, true},
        Tampering{"the trusted comment edited",
                  [](SignedServerRefusal& r) {
                    // A minisign file carries a second signature that covers the trusted comment,
                    // so editing the comment breaks it. The code is therefore a mismatch, not a
                    // wrong comment, and it is known before any part is fetched.
                    r.writeSignature(replaced(r.goodSignature(), "previous=1.0", "previous=1.1"));
                  },
                  code::kSignatureMismatch, false},
        Tampering{"another version's signature",
                  [](SignedServerRefusal& r) { r.writeSignature(readFile(r.signatureAnswer("1.2"))); },
                  code::kSignatureWrongComment, false},
        Tampering{"another application's",
                  [](SignedServerRefusal& r) {
                    // Signed by the accepted key over the right package: the signature itself
                    // holds, and only the application named in the comment is wrong.
                    r.writeSignature(r.signedFor(r.key, "application=Other version=1.1 previous=1.0"));
                  },
                  code::kSignatureWrongComment, false},
        Tampering{"a previous that does not match",
                  [](SignedServerRefusal& r) {
                    // The baseline is 1.0, so a validly signed 0.9 does not fit the version the
                    // update starts from.
                    r.writeSignature(r.signedFor(r.key, "application=App version=1.1 previous=0.9"));
                  },
                  code::kSignatureWrongComment, false}),
    [](const ::testing::TestParamInfo<Tampering>& info) {
      std::string name;
      // GoogleTest allows only letters, digits and underscores here: "4 MiB long" becomes
      // "4_MiB_long". The cast is needed because isalnum is undefined for negative char values.
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// A local directory of signed packages, as ondravel-publish --local writes it.
class SignedLocalRun : public SignedFixture {
 protected:
  void SetUp() override {
    SignedFixture::SetUp();
    if (IsSkipped()) return;
    package = buildZip(scratch, {{"a.txt", "a of 1.1"}});
    std::filesystem::create_directories(dir.sub("depot"));
    writeFile(dir.sub("depot/inter1_1.zip"), package);
    writeFile(dir.sub("depot/inter1_1.zip.minisig"), signed_(key, package, "application=App version=1.1 previous=1.0"));
    // Has to be on disk before writeIndex, which records the size and digest of this list.
    writeFile(dir.sub("depot/liste.txt"), "1\n~1.0\n~1.1\n");
    writeIndex(package);
    settings["Config/LOCAL_DIR"] = dir.sub("depot");
  }
  // The depot's release index, signed by the key, naming package as 1.1's (the baseline's
  // package is not in the depot: an empty one stands for it), under the next serial.
  void writeIndex(const std::string& named) {
    // One day ahead, so the index is still valid throughout the test.
    const std::string expires = writeTime(std::time(nullptr) + 86400);
    const std::string serial = std::to_string(++m_serial);
    const std::string text = "ondravel-index 1\napplication App\nserial " + serial + "\nexpires " + expires +
                             "\nlist " + measured(readFile(dir.sub("depot/liste.txt"))) +
                             "\nversion 1.0 0 0\npackage " + measured("") + "\nversion 1.1 0 0\npackage " +
                             measured(named) + "\nend\n";
    // The index is written before it is signed, since sign() works on the file. Its serial and
    // expiry are repeated in the trusted comment, and the two places must agree.
    writeFile(dir.sub("depot/liste.txt.index"), text);
    writeFile(dir.sub("depot/liste.txt.index.minisig"),
              key.sign(dir.sub("depot/liste.txt.index"), "application=App serial=" + serial + " expires=" + expires));
  }
  // Size in bytes, a space, then the SHA-256 digest as text; for "a of 1.1" the result starts with
  // "8 ".
  static std::string measured(const std::string& bytes) {
    return std::to_string(bytes.size()) + " " + signature::digestText(signature::sha256(bytes));
  }
  // UTC to the second: time 0 gives 1970-01-01T00:00:00Z, 20 characters, which fit the buffer with
  // their terminator.
  static std::string writeTime(std::time_t at) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
  }
  // The unaltered package. Tests derive changed copies from it and hand it back to writeIndex to
  // restore a good state.
  std::string package;
  uint64_t m_serial = 0;
};

TEST_F(SignedLocalRun, TheSignatureBesideThePackageIsVerifiedAndStoredWithIt) {
  EXPECT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.1");
  EXPECT_EQ(readFile(dir.sub("work/MajListe/inter1_1.zip.minisig")), readFile(dir.sub("depot/inter1_1.zip.minisig")));
}

TEST_F(SignedLocalRun, AMissingSignatureOrAChangedPackageIsRefused) {
  std::filesystem::remove(dir.sub("depot/inter1_1.zip.minisig"));
  EXPECT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kVersionFailed, code::kSignatureMissing}));
  expectNothingOf("1_1");

  // Made over the unaltered package, so it cannot match the one the next line puts in the depot.
  writeFile(dir.sub("depot/inter1_1.zip.minisig"), signed_(key, package, "application=App version=1.1"));
  // Both texts have 8 characters, so the archive keeps its size and layout and differs only in the
  // file's content.
  writeFile(dir.sub("depot/inter1_1.zip"), replaced(package, "a of 1.1", "a of 6.6"));
  // The index names the changed package: its signature is what refuses it.
  writeIndex(replaced(package, "a of 1.1", "a of 6.6"));
  EXPECT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kVersionFailed, code::kSignatureMismatch}));
  expectNothingOf("1_1");
}

// Read-only or not: a refused package found again at every run would be refused at every run.
TEST_F(SignedLocalRun, AStoredPackageChangedBeforeItIsStagedAgainIsRefusedAndDeleted) {
  // An ASSERT, because everything below relies on the copy that this run leaves in the store.
  ASSERT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    const std::string stored = dir.sub("work/MajListe/inter1_1.zip");
    // Writable again in the second pass: the first pass ended with a good run that stored a new
    // copy.
    writeFile(stored, replaced(package, "a of 1.1", "a of 6.6"));
    // The index names the changed package, so that the store's copy is staged again and its
    // signature refuses it (one the index does not name is fetched anew: RunIndexTest).
    writeIndex(replaced(package, "a of 1.1", "a of 6.6"));
    // The permission goes only after the altered bytes are written. The refused copy must then be
    // deleted even though it is read-only.
    if (readOnly) {
      ASSERT_EQ(run("chmod a-w '" + stored + "' '" + stored + ".minisig'"), 0);
    }
    // kStoredVersionFailed, not kVersionFailed, tells that the refused package came from the store
    // and not from the source.
    EXPECT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kStoredVersionFailed, code::kSignatureMismatch}));
    expectNothingOf("1_1");
    // The next run fetches it anew from the source, and stages it.
    writeIndex(package);
    EXPECT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
    EXPECT_EQ(readFile(dir.sub("target/a.txt")), "a of 1.1");
  }
}

TEST_F(SignedLocalRun, AMalformedKeyFailsTheInitialisationAndNoRunStarts) {
  for (const auto& [setting, value] : {std::pair<std::string, std::string>{"Security/PUBLIC_KEY", "RWnot-a-key"},
                                       {"Security/PUBLIC_KEY_FILE", dir.sub("absent.pub")}}) {
    // SetUp has put a good key here. It has to go, or the pass with PUBLIC_KEY_FILE would not test
    // that setting alone.
    settings.erase("Security/PUBLIC_KEY");
    settings[setting] = value;
    LogCapture log;
    closeOndravel();
    initialise();
    int32_t result = 0;
    getResultOndravel(&result);
    EXPECT_EQ(result, code::kResultInitialisationFailed) << setting;
    EXPECT_TRUE(log.contains("clé publique refusée", "ERROR")) << setting;
    // Called although the initialisation failed: the call has to come back and report that nothing
    // was prepared, without starting a run.
    downloadUntil("1.1");
    EXPECT_EQ(codes().primary, code::kZonesNotPrepared) << setting;
    settings.erase(setting);
  }
  // The same process recovers once the settings are right, this time with the key read from a
  // file.
  settings["Security/PUBLIC_KEY_FILE"] = key.publicKeyFile();
  EXPECT_EQ(runTo("1.1", 1), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
}

// The welcome request carries the account: an initialisation that refuses the key sends nothing.
class RefusedKey : public ComponentFixture {
 protected:
  void SetUp() override {
    ComponentFixture::SetUp();
    // An answer that satisfies the welcome request, so a failed initialisation below can only come
    // from the key setting.
    server.setScript(FaultScript::answer(FaultScript::httpAnswer("200 OK", "bienvenue\n")));
    settings["Communication/URL_LANCEMENT"] = "http://" + server.address() + "/updates";
  }
  FaultServer server;
};

TEST_F(RefusedKey, SendsNoRequestAtAll) {
  const std::map<std::string, std::string> accepted = settings;
  const struct {
    const char* setting;
    std::string value;
  } refusals[] = {
      {"Security/PUBLIC_KEY", "RWnot-a-key"},
      {"Security/PUBLIC_KEY_FILE", dir.sub("absent.pub")},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.setting);
    // Starts again from the good settings, so that each pass carries a single bad one.
    settings = accepted;
    settings[refusal.setting] = refusal.value;
    closeOndravel();
    initialise();
    EXPECT_EQ(codes().result, code::kResultInitialisationFailed);
    // Connections are counted, not requests: even one opened and closed without sending a byte
    // would fail.
    EXPECT_EQ(server.connectionCount(), 0u);
  }
  // The welcome of an initialisation that accepts the settings reaches the same server.
  settings = accepted;
  closeOndravel();
  initialise();
  EXPECT_EQ(codes(), (Codes{code::kResultSuccess, code::kOk, code::kNoDetail}));
  const std::vector<std::string> requests = server.requests();
  // One request in the whole test, the refused initialisations included. It is an ASSERT because
  // the next line reads the first element.
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 tests for a prefix: only the request line is compared, and the headers
  // that follow are free.
  EXPECT_EQ(requests[0].rfind("GET /updates/Bienvenue?OpenAgent&Langue=FR HTTP/1.1\r\n", 0), 0u) << requests[0];
}

}  // namespace

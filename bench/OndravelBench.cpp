// ondravel-bench: the measured operations of bench/run.sh, each timed inside this process.
//   download URL FILE BUFFER [--ca-file PEM]
//                                 CHttp::downloadData into FILE with that receive buffer size (an
//                                 https URL verified against PEM)
//   unpack MODE ARCHIVE DEST [N]  the ZIP, RAR or 7z unpacker of CTraitementFichier, N times
//   update INI_DIRECTORY VERSION  a whole update through the exports, from Ondravel.ini there
//   discover INI_DIRECTORY        initialisation and the version query through the exports
//   verify FILE SIGNATURE KEY     the package verifier on FILE, its minisign SIGNATURE and the
//                                 public KEY line (trusted comment "application=Bench version=1.0")
// Each prints "seconds=<s> peak_rss_kib=<k>" and exits 0 when the operation succeeded.
#include <sys/resource.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Ondravel.h"
#include "archive/CTraitementFichier.h"
#include "base/CErreur.h"
#include "base/C_Logger.h"
#include "config/CInterConfiguration.h"
#include "http/CHttp.h"
#include "http/HttpSettings.h"
#include "signature/PackageVerifier.h"

namespace {

using Clock = std::chrono::steady_clock;

long peakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int report(Clock::time_point start, bool succeeded) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("seconds=%.6f peak_rss_kib=%ld\n", seconds, peakResidentKib());
  return succeeded ? 0 : 1;
}

// The component's own logger configuration, as the exports find it next to the library.
void useShippedLogging(const std::string& program) {
  const size_t slash = program.rfind('/');
  C_Logger::setConfigDirectory(slash == std::string::npos ? "." : program.substr(0, slash));
}

int download(const std::string& url, const std::string& file, int32_t bufferSize, const std::string& caFile) {
  CInterConfiguration* config = CInterConfiguration::getInstance();
  config->setHttpBufferSize(bufferSize);
  config->setCaFile(caFile);
  config->setPingHost("127.0.0.1:9");
  CErreur::getInstance()->setErrorCode(1, 0);
  CHttp http(ondravel::http::HttpSettings::of(*config));
  const Clock::time_point start = Clock::now();
  const bool succeeded = http.downloadData({url, {}}, {file}, 1).received;
  return report(start, succeeded);
}

int unpack(const std::string& mode, const std::string& archive, const std::string& destination, int iterations) {
  UnpackSettings settings;
  settings.mode = mode;
  CTraitementFichier unpacker(settings);
  const Clock::time_point start = Clock::now();
  bool succeeded = true;
  for (int i = 0; i < iterations && succeeded; ++i) {
    if (mode == "zip")
      succeeded = unpacker.unzip(archive, destination);
    else if (mode == "rar")
      succeeded = unpacker.unrar(archive, destination);
    else
      succeeded = unpacker.un7z(archive, destination);
  }
  return report(start, succeeded);
}

// As a host does it: initialise, discover, download up to the version, poll until the run ends.
int update(const std::string& directory, const std::string& version) {
  if (chdir(directory.c_str()) != 0) return 2;
  const Clock::time_point start = Clock::now();
  initOndravelLight();
  uint32_t count = 0;
  getVersionCount(&count);
  downloadUntil(version.c_str());
  int32_t result = 0, primary = 0, secondary = 0;
  for (const Clock::time_point deadline = start + std::chrono::minutes(10); Clock::now() < deadline;) {
    uint32_t inTransfer = 1, total = 0, number = 0, steps = 0, done = 0;
    getStatusOndravel(&inTransfer, &total, &number, &steps, &done);
    getResultOndravelEx(&result, &primary, &secondary);
    if (!inTransfer && primary != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  closeOndravel();
  const int status = report(start, count > 0 && result == 1 && primary == 1);
  if (status)
    std::fprintf(stderr, "update failed: versions %u, codes %d | %d / %d\n", count, result, primary, secondary);
  return status;
}

// As a host asks what it may install: initialise, count the offered versions, close.
int discover(const std::string& directory) {
  if (chdir(directory.c_str()) != 0) return 2;
  const Clock::time_point start = Clock::now();
  initOndravelLight();
  uint32_t count = 0;
  getVersionCount(&count);
  closeOndravel();
  const int status = report(start, count > 0);
  if (status) std::fprintf(stderr, "discovery offered no version\n");
  return status;
}

int verify(const std::string& file, const std::string& signaturePath, const std::string& keyLine) {
  const auto key = signature::parsePublicKey(keyLine);
  if (!key) return 2;
  const Clock::time_point start = Clock::now();
  const signature::Verdict verdict = signature::verifyPackage(file, signaturePath, *key, {"Bench", "1.0", ""});
  return report(start, verdict.verified);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ondravel-bench: timed operations of the component"};
  app.require_subcommand(1);
  std::string url, file, mode, archive, destination, directory, version, caFile;
  int32_t bufferSize = CInterConfiguration::kDefaultHttpBufferSize;
  int iterations = 1;
  CLI::App* downloadCommand = app.add_subcommand("download", "CHttp::downloadData into a file");
  downloadCommand->add_option("url", url)->required();
  downloadCommand->add_option("file", file)->required();
  downloadCommand->add_option("buffer", bufferSize)->required();
  downloadCommand->add_option("--ca-file", caFile, "CA_FILE for an https URL");
  CLI::App* unpackCommand = app.add_subcommand("unpack", "one unpacker of CTraitementFichier");
  unpackCommand->add_option("mode", mode)->required()->check(CLI::IsMember({"zip", "rar", "7z"}));
  unpackCommand->add_option("archive", archive)->required();
  unpackCommand->add_option("destination", destination)->required();
  unpackCommand->add_option("iterations", iterations);
  CLI::App* updateCommand = app.add_subcommand("update", "a whole update through the exports");
  updateCommand->add_option("directory", directory, "directory of Ondravel.ini")->required();
  updateCommand->add_option("version", version)->required();
  CLI::App* discoverCommand = app.add_subcommand("discover", "initialisation and the version query");
  discoverCommand->add_option("directory", directory, "directory of Ondravel.ini")->required();
  std::string signaturePath, keyLine;
  CLI::App* verifyCommand = app.add_subcommand("verify", "the package verifier on a signed file");
  verifyCommand->add_option("file", file)->required();
  verifyCommand->add_option("signature", signaturePath)->required();
  verifyCommand->add_option("key", keyLine)->required();
  CLI11_PARSE(app, argc, argv);

  if (updateCommand->parsed()) return update(directory, version);
  if (discoverCommand->parsed()) return discover(directory);
  useShippedLogging(argv[0]);
  if (downloadCommand->parsed()) return download(url, file, bufferSize, caFile);
  if (verifyCommand->parsed()) return verify(file, signaturePath, keyLine);
  return unpack(mode, archive, destination, iterations);
}

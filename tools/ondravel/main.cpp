// ondravel: a host program that drives the update component through its eleven exports.
#include <CLI/CLI.hpp>
#include <fmt/core.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "HostLibrary.h"
#include "ResultCodes.h"

namespace {

struct Options {
  std::string library;
  std::string ini;
};

// The component reads its ini file from the current directory: the host works from the ini's own.
void enterIniDirectory(const std::string& ini) {
  if (ini.empty()) return;
  if (access(ini.c_str(), R_OK) != 0) throw std::runtime_error("cannot read the configuration file " + ini);
  const size_t slash = ini.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : ini.substr(0, slash);
  const std::string name = ini.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name != "Ondravel.ini") throw std::runtime_error("the configuration file must be named Ondravel.ini: " + ini);
  if (chdir(directory.c_str()) != 0) throw std::runtime_error("cannot enter " + directory);
}

// Prints the three codes and what they mean; true when they report success.
bool printCodes(HostLibrary& component) {
  int32_t result = 0, primary = 0, secondary = 0;
  component.getResultOndravelEx(&result, &primary, &secondary);
  fmt::print("result codes: {} | {} / {}\n", result, primary, secondary);
  fmt::print("  result : {}\n  primary: {}\n", explainResult(result), explainPrimary(primary, secondary));
  return result == 1 && primary == 1;
}

int runInfo(const Options& options) {
  HostLibrary component(options.library);
  char version[256] = "";
  component.getVersionDLL(version);
  fmt::print("Ondravel component {}\n", version);
  fmt::print("library      : {}\n", component.path());
  fmt::print("log settings : LogOndravel.xml next to the library\n");
  enterIniDirectory(options.ini);
  component.initOndravelLight();
  const bool ok = printCodes(component);
  component.closeOndravel();
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ondravel: brings an installation up to date from an update server or a local depot"};
  Options options;
  options.library = defaultLibraryPath();
  app.add_option("--library", options.library, "path of libondravel.so (default: next to this program)");
  app.add_option("--ini", options.ini, "path of an Ondravel.ini to work from (default: ./Ondravel.ini)");
  app.require_subcommand(1);
  CLI::App* info = app.add_subcommand("info", "initialise the component, print its version and result codes");
  CLI11_PARSE(app, argc, argv);
  try {
    if (info->parsed()) return runInfo(options);
  } catch (const std::exception& error) {
    fmt::print(stderr, "ondravel: {}\n", error.what());
    return EXIT_FAILURE;
  }
  return EXIT_FAILURE;
}

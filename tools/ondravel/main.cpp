// ondravel: a host program that drives the update component through its eleven exports.
#include <fmt/core.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "HostError.h"
#include "HostLibrary.h"
#include "InstallCommands.h"
#include "UsageError.h"

namespace {

constexpr const char* kDescription =
    "ondravel: brings an installation up to date from an update server or a local depot, through the "
    "Ondravel component (libondravel.so).";

// Ends the main help and each command's help. The options come from kTextSettings, up to
// kArgumentCount, so a change to that count must be carried into the number written here.
constexpr const char* kFooter =
    "Configuration: Ondravel.ini in the current directory (initOndravelLight); --ini PATH works from that "
    "file's directory instead, since the component reads its ini-only settings ([Test], FILE_MANAGER, "
    "SCRAMBLE_KEY, PING_HOST, ...) from the current directory. Giving any of the fifteen setting options "
    "initialises with initOndravel instead: the options replace the ini's values, the others keep them.\n"
    "Exit status: 0 success, 1 failure (one line on standard error says why), 130 a download stopped by "
    "Ctrl-C (the next update resumes it), 2 a wrong command line (one line on standard error says what was wrong).";

// CLI11 keeps a reference to what option() returns and writes to it while parsing, so
// configuration must outlive the parse.
void addSettingOptions(CLI::App& app, HostConfiguration& configuration) {
  for (size_t i = 0; i < ondravel::hostkit::kArgumentCount; ++i) {
    const HostConfiguration::Setting& setting = ondravel::hostkit::kTextSettings[i];
    app.add_option("--" + HostConfiguration::optionName(setting), configuration.option(setting.key),
                   std::string(setting.meaning) + " ([" + setting.section + "] " + setting.key + ")")
        ->group("Settings (instead of the ini's values; initOndravel)")
        ->option_text("TEXT");
  }
}

// The options every command takes, before or after its name, as the main help shows them: the
// footer of each command's help, which CLI11 would otherwise leave to the main help alone.
std::string globalOptionsText(const CLI::App& app) {
  // Formats the options app has at the time of the call, so it must run after they are all added.
  // The help flag is skipped because each command lists its own; false means the options are not
  // positional.
  const CLI::Formatter formatter;
  std::string text = "Global options (before or after the command):\n";
  for (const CLI::Option* option : app.get_options())
    if (option != app.get_help_ptr()) text += formatter.make_option(option, false);
  return text;
}

// The command line, parsed and run; a failure throws.
int runCommandLine(int argc, char** argv) {
  CLI::App app{kDescription, "ondravel"};
  app.footer(kFooter);
  // Lets a command pass options it does not know up to app, so "update --ini PATH" works like
  // "--ini PATH update". Commands inherit this when they are created, so it must come before
  // add_subcommand.
  app.fallthrough();
  // Exactly one command is required, which the chain of parsed() tests below relies on.
  app.require_subcommand(1);
  app.set_version_flag("--version", "ondravel " ONDRAVEL_HOST_VERSION);
  HostOptions options;
  // Set before parsing, so that it stays in place when --library is not given.
  options.library = defaultLibraryPath();
  std::string ini;
  app.add_option("--library", options.library,
                 "path of libondravel.so (default: next to this program, else " ONDRAVEL_INSTALLED_LIBRARY " from it)")
      ->option_text("PATH");
  app.add_option("--ini", ini, "the Ondravel.ini to work from, or its directory (default: ./Ondravel.ini)")
      ->option_text("PATH");
  addSettingOptions(app, options.configuration);

  CLI::App* info = app.add_subcommand(
      "info",
      "print the component's version, where its log and its configuration are, and the main settings "
      "(no initialisation, no network)");
  CLI::App* versions =
      app.add_subcommand("versions",
                         "initialise, print the versions offered after the current one (index, name, kind, blocking, "
                         "saved, description), then the result codes");
  CLI::App* update = app.add_subcommand(
      "update",
      "download, unpack and stage every offered version up to VERSION (the newest offered without --to), "
      "with a progress bar by bytes, their rate and the time left (plain lines when the output is no "
      "terminal); Ctrl-C stops at the next part and the next update resumes");
  // Stays empty without --to, which stands for the newest version offered.
  std::string target;
  update
      ->add_option("--to", target,
                   "the version to reach (one of those `ondravel versions` lists; default: the newest offered)")
      ->option_text("VERSION");
  CLI::App* scramble = app.add_subcommand(
      "scramble",
      "read a clear proxy password (from the terminal without echo, or the first line of standard "
      "input) and print its scrambled form for [Proxy] PSWD_PROXY, with [Config] SCRAMBLE_KEY of the "
      "ini in use (default 7)");
  InstallCommands install;
  // Fills install.apply and install.rollback, which the loop below dereferences.
  addInstallCommands(app, install);
  for (CLI::App* command : {info, versions, update, scramble, install.apply, install.rollback})
    command->footer(globalOptionsText(app) + "\n" + kFooter);
  // CLI11 throws for --help and --version too, not only for mistakes. Catching here keeps these
  // exits, 0 or kExitUsage, apart from the failure status that main gives to other exceptions.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return reportParseError(app, error);
  }

  std::error_code error;
  // A relative --library is meant from the directory the user started in, while --ini makes the
  // run work from another one, so the path is fixed first. With an error code, absolute does not
  // throw but returns an empty path on failure.
  options.library = std::filesystem::absolute(options.library, error).string();
  options.configuration.setIni(ini);
  if (info->parsed()) return runInfo(options);
  if (versions->parsed()) return runVersions(options);
  if (update->parsed()) return runUpdate(options, target);
  if (scramble->parsed()) return runScramble(options);
  // The remaining commands are apply and rollback; a call that returns no status counts as a
  // failure.
  return runInstallCommand(options, install).value_or(kExitFailure);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return runCommandLine(argc, argv);
  } catch (const std::exception& failure) {
    // Output still buffered is written first, so the error line comes after it when both streams
    // go to the same place.
    std::fflush(stdout);
    fmt::print(stderr, "ondravel: {}\n", failure.what());
  }
  return kExitFailure;
}

/*
 * Adds the apply and rollback subcommands and runs whichever was parsed. Parsing fills the shared
 * InstallCommands, whose pointers later tell which command was given. A run fixes the target
 * directory, enters the ini's directory, then hands the work to TreeInstall; apply also needs the
 * version named by the flag file and, for a local source, the index text. Refusals from the
 * installation leave as HostError, the host's one-line failure.
 */
#include "InstallCommands.h"

#include <fmt/core.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HostError.h"
#include "IndexInfo.h"
#include "PrintableText.h"
#include "hostkit/InstallFiles.h"

namespace fs = std::filesystem;
namespace hostkit = ondravel::hostkit;

namespace {

// The staging the flag file names; throws HostError when there is none.
hostkit::StagedVersion stagedVersion(const HostConfiguration& configuration) {
  const std::string flagFile = configuration.value("FLAG_FILE");
  if (flagFile.empty())
    throw HostError(
        "no value for FLAG_FILE, the flag file a staging writes (set [Config] FLAG_FILE in Ondravel.ini "
        "or give --flag-file)");
  // A relative FLAG_FILE resolves against the ini's directory, which runInstall has made current
  // by now.
  std::ifstream flag(flagFile, std::ios::binary);
  if (!flag)
    throw HostError("no staged version: no flag file " + flagFile + " (run ondravel update --to VERSION first)");
  std::ostringstream text;
  text << flag.rdbuf();
  const std::optional<hostkit::StagedVersion> staged = hostkit::readFlagLine(text.str());
  if (!staged) throw HostError("the flag file " + flagFile + " holds no line version|path: run ondravel update again");
  return *staged;
}

std::string absolutePath(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

int runInstall(const HostOptions& options, const InstallCommands& commands) {
  // DIR is the user's, relative to where the command was given; the ini's directory comes after.
  const std::string directory = absolutePath(commands.directory);
  // From here relative paths mean something else: "--to app" typed in /home/u stays /home/u/app
  // even when the ini lies in /etc/ondravel.
  options.configuration.enterIniDirectory();
  hostkit::SystemInstallFiles files;
  // The ini's path is made absolute only after the directory change, so that it names the ini in
  // use.
  hostkit::TreeInstall install(directory, absolutePath(HostConfiguration::kIniName), files);
  try {
    // Rollback reads neither the flag file nor the index. A HostError from stagedVersion is no
    // InstallError, so it passes the handler below unchanged.
    const std::string done =
        commands.apply->parsed()
            ? install.apply(stagedVersion(options.configuration), localIndexAtHand(options.configuration, absolutePath))
            : install.rollback();
    fmt::print("{}.\n", printable(done));
  } catch (const hostkit::InstallError& refused) {
    throw HostError(printable(refused.what()));
  }
  return kExitSuccess;
}

}  // namespace

void addInstallCommands(CLI::App& app, InstallCommands& commands) {
  commands.apply = app.add_subcommand(
      "apply",
      "install the staged version (the flag file's) into the application's directory DIR: the new tree is built "
      "beside DIR and swapped in by renames, the replaced tree kept for rollback, then NUMERO_VERSION written");
  commands.rollback = app.add_subcommand(
      "rollback",
      "bring the tree that the last apply replaced back into DIR, with its version in NUMERO_VERSION (a second "
      "rollback undoes the first)");
  // Both options write to the same string, and CLI11 keeps a reference to it, so commands must
  // outlive the parsing.
  for (CLI::App* command : {commands.apply, commands.rollback})
    command->add_option("--to", commands.directory, "the application's directory")->required()->option_text("DIR");
}

std::optional<int> runInstallCommand(const HostOptions& options, const InstallCommands& commands) {
  // Needs addInstallCommands to have run: until then both pointers are null.
  if (!commands.apply->parsed() && !commands.rollback->parsed()) return std::nullopt;
  return runInstall(options, commands);
}

#pragma once
// The commands that install a staged version into the application's directory and bring the
// previous one back: `ondravel apply --to DIR` and `ondravel rollback --to DIR` (hostkit/TreeInstall.h).
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "Commands.h"

struct InstallCommands {
  CLI::App* apply = nullptr;
  CLI::App* rollback = nullptr;
  std::string directory;
};

// Adds the two subcommands to the program's command line.
void addInstallCommands(CLI::App& app, InstallCommands& commands);
// Runs the one that was parsed and returns the exit status; nothing when neither was.
std::optional<int> runInstallCommand(const HostOptions& options, const InstallCommands& commands);

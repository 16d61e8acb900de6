#pragma once
// The host's subcommands. Each returns the program's exit status and throws HostError (or
// std::exception) for a failure that the caller reports in one line.
#include <string>

#include "HostConfiguration.h"

struct HostOptions {
  std::string library;  // absolute path of the component
  HostConfiguration configuration;
};

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitInterrupted = 130;

int runInfo(const HostOptions& options);
int runVersions(const HostOptions& options);
int runUpdate(const HostOptions& options, const std::string& target);
int runScramble(const HostOptions& options);

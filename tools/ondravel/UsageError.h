#pragma once
// Wrong command lines: one line on standard error that names what was wrong, and the exit status
// kExitUsage whatever CLI11's own error numbers are.
#include <CLI/CLI.hpp>

#include <string>

constexpr int kExitUsage = 2;

// The one-line explanation of a parse failure of app (without the program's name).
std::string usageProblem(CLI::App& app, const CLI::ParseError& error);

// Prints the help for --help (exit status 0), else "ondravel: <problem>" on standard error; the
// exit status.
int reportParseError(CLI::App& app, const CLI::ParseError& error);

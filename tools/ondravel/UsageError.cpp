/*
 * Reduces a CLI11 parse failure to one line and one exit status. reportParseError leaves
 * successful endings such as --help to CLI11 and prints what usageProblem finds for the rest:
 * first an argument that could not be placed, then a missing command, and last CLI11's own
 * message.
 */
#include "UsageError.h"

#include <fmt/core.h>

#include <algorithm>

namespace {

std::string commandNames(CLI::App& app) {
  std::string names;
  // The filter that accepts everything is needed: without one, get_subcommands returns only the
  // commands found on the command line, not those defined.
  for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    names += (names.empty() ? "" : ", ") + command->get_name();
  return names;
}

// A lone "-" is not taken for an option.
bool looksLikeOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// CLI11 leaves what it could not place in remaining(); an unknown option among it explains the
// failure better than the requirement it then reports.
std::string unplacedArgument(CLI::App& app, const std::vector<std::string>& remaining) {
  // front() needs a non-empty list, which usageProblem checks before the call.
  if (app.get_subcommands().empty() && !looksLikeOption(remaining.front()))
    return "unknown command '" + remaining.front() + "' (commands: " + commandNames(app) + ")";
  const auto option = std::find_if(remaining.begin(), remaining.end(), looksLikeOption);
  if (option != remaining.end()) return "unknown option '" + *option + "'";
  return "unexpected argument '" + remaining.front() + "'";
}

}  // namespace

std::string usageProblem(CLI::App& app, const CLI::ParseError& error) {
  const std::vector<std::string> remaining = app.remaining();
  if (!remaining.empty()) return unplacedArgument(app, remaining);
  if (app.get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&error))
    return "no command given (commands: " + commandNames(app) + ")";
  return error.what();
}

int reportParseError(CLI::App& app, const CLI::ParseError& error) {
  // CLI11 reports --help as an exception too, with the exit code Success; app.exit prints the help
  // and returns 0.
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
  fmt::print(stderr, "ondravel: {}; see ondravel --help\n", usageProblem(app, error));
  return kExitUsage;
}

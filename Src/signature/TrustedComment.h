#pragma once
// What a package's trusted comment must say: the tokens "application=<name>" and
// "version=<name>", and when it holds "previous=<name>", the version staged before it. Tokens are
// separated by blanks (spaces or tabs); others, such as minisign's own "timestamp:" and "file:",
// are ignored.
#include <string>

namespace signature {

struct Expectation {
  std::string application;
  std::string version;
  std::string predecessor;  // the version staged before this one in the run (the host's, first)
};

// Empty when the comment fits the expectation; else which token it lacks or names otherwise.
std::string commentRefusal(const std::string& comment, const Expectation& expected);

}  // namespace signature

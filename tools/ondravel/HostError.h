#pragma once
// A failure the host reports to its user in one line, then ends with a non-zero exit status.
#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

#pragma once
// The home directory of the user the process runs as.
#include <string>

namespace platform {

// $HOME when it is set and not empty, else the user database's entry for the process's user;
// empty when neither gives one.
std::string homeDirectory();

}  // namespace platform

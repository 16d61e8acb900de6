#pragma once
// [Communication] MIRRORS as the component and its hosts read it: base URLs that hold the same
// parts as URL_LANCEMENT, separated by blanks (spaces or tabs), in the order they are tried.
#include <string>
#include <vector>

namespace ondravel::hostkit {

// The words of the setting in their order; none for an empty or blank text.
std::vector<std::string> splitMirrors(const std::string& setting);

}  // namespace ondravel::hostkit

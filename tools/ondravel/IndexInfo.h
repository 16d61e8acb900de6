#pragma once
// The lines of `ondravel info` on the release index: the serial and expiry of the local source's
// index, or where a server is asked for its index, and the highest serial the working directory
// has accepted from that source, and the installation's rollout bucket (pinned, or the one the
// working directory keeps). Read from the files alone: nothing is written, nothing is asked.
#include <optional>
#include <string>

#include "hostkit/TreeInstall.h"

class HostConfiguration;

// "  release index    : ...\n  serial seen      : ...\n  rollout bucket   : ...\n", paths made absolute by absolute.
std::string releaseIndexLines(const HostConfiguration& configuration, std::string (*absolute)(const std::string&));
// The local source's index (LOCAL_DIR/LOCAL_FILENAME.index, an absolute path) and its text;
// nothing for a server source or when the file is absent or cannot be read.
std::optional<ondravel::hostkit::IndexAtHand> localIndexAtHand(const HostConfiguration& configuration,
                                                               std::string (*absolute)(const std::string&));

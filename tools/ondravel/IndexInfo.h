#pragma once
// The lines of `ondravel info` on the release index: the serial and expiry of the local source's
// index, or where a server is asked for its index, and the highest serial the working directory
// has accepted from that source. Read from the files alone: nothing is written, nothing is asked.
#include <string>

class HostConfiguration;

// "  release index    : ...\n  serial seen      : ...\n", paths made absolute by absolute.
std::string releaseIndexLines(const HostConfiguration& configuration, std::string (*absolute)(const std::string&));

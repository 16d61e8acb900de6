#pragma once
// Text from a server, a list file or an archive as the host prints it: it never drives the
// terminal.
#include <string>

// Replaces every control character with '?': C0 (tab and line ends included), DEL and C1 (as
// UTF-8 or as single bytes outside a UTF-8 sequence), and a whole escape sequence (CSI, OSC,
// DCS and the other string sequences up to their terminator, or ESC and one character) with one
// '?'. Every other byte is kept as it came.
std::string printable(const std::string& text);

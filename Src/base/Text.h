#pragma once
// Texts handed over as C strings (the interface's arguments, the configuration's getters), where
// null stands for a text never given.
#include <string>

// The text; empty for null.
inline std::string str(const char* text) { return text ? text : ""; }

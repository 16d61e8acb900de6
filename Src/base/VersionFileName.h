#pragma once
// A version's name as it appears in the names of its files (its package "inter" + file name + "."
// + mode, in the store, the working directory and the local source): every '.' turned into '_', as
// the names of ordinary versions (letters, digits, '.' and '-') have always been written, and the
// two characters that would make two names meet, '_' and the escape '%' itself, written "%5F" and
// "%25". Two version names never share a file name: "1.1" gives "1_1", "1_1" gives "1%5F1".
#include <string>

std::string versionFileName(const std::string& name);
// The version whose file name fileName is; false for a text that versionFileName never gives.
bool versionOfFileName(const std::string& fileName, std::string& name);

#pragma once
// The name under which a version's package is kept and looked up: "inter" + file name + "." +
// extraction-mode word. Two versions of one discovery never share it.
#include <string>

#include "base/CMajElement.h"

// What every package name begins with.
inline constexpr const char kPackagePrefix[] = "inter";

std::string packageName(const std::string& fileName, const std::string& extractMode);
// With the configured extraction mode.
std::string packageName(const CMajElement* element);

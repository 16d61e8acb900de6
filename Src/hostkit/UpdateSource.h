#pragma once
// The word of LOCAL_DIR that names the update server as the source, in one home for the component
// and its hosts (the host kit carries this header).
#include <string>

// LOCAL_DIR's default: the versions and packages come from the server of URL_LANCEMENT.
inline constexpr const char* kInternetSource = "INTERNET";

// True when a LOCAL_DIR value names the server (empty or exactly kInternetSource); any other value
// names a local directory.
inline bool namesUpdateServer(const std::string& localDir) { return localDir.empty() || localDir == kInternetSource; }

#pragma once
// The reachability host: asked with "GET /" over plain HTTP (port 80 unless PING_HOST names one,
// through the proxy when one is set) whenever the update server cannot be reached, so that a server
// that is down (the Internet answers) is told from a machine without Internet access. The default
// is a public host, so that the verdict means something out of the box; an empty PING_HOST turns
// the probe off: nothing is sent, and the connection's own failure stays.
inline constexpr const char* kDefaultPingHost = "www.google.com";

#pragma once
// What the loopback test servers do with an accepted client: wait for its bytes in slices, read
// its request head within a bound, pause while discarding what it sends, end it with a reset.
// Every wait gives up at the server's stop flag.
#include <atomic>
#include <chrono>
#include <string>

namespace testsupport {

// The slice of every wait of the servers, so that a stop is seen at once.
constexpr std::chrono::milliseconds kServerSlice{10};

// True when fd has bytes to read (or its peer closed) within the wait.
bool readable(int fd, std::chrono::milliseconds wait);
// The request head, up to its blank line, within 2 s and 64 KiB; what came when the client
// closes or the stop flag is set first.
std::string readRequestHead(int client, const std::atomic<bool>& stop);
// Waits that long, in slices, discarding what the client sends; false as soon as the client
// closes or the stop flag is set.
bool pauseUnlessClosed(std::chrono::milliseconds duration, int client, const std::atomic<bool>& stop);
// Makes the close of fd that follows end the connection with a reset (RST) instead of a FIN.
void resetOnClose(int fd);

}  // namespace testsupport

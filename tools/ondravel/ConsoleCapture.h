#pragma once
// While it lives, what the process writes to its standard output goes to an unnamed temporary
// file instead: the 7-Zip engine prints its console trace there from the download thread, as one
// run of text without line ends, which would otherwise land inside the progress bar. The host
// shows that text itself, one entry a line, above the bar (ProgressDisplay::note).
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

class ConsoleCapture {
 public:
  // Throws HostError when standard output cannot be redirected.
  ConsoleCapture();
  // Puts standard output back; what came after the last take() is lost unless taken.
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // The standard output as it was, for the host's own lines while the capture lasts.
  std::FILE* display() const { return m_display; }
  // The trace entries complete since the last call ("Extracting  a/b.txt", ...); with everything
  // when final, the unfinished last entry too.
  std::vector<std::string> take(bool final = false);

 private:
  std::string readNew();
  void release();

  int m_savedOutput = -1;
  std::FILE* m_sink = nullptr;
  std::FILE* m_display = nullptr;
  off_t m_readUpTo = 0;
  std::string m_pending;
};

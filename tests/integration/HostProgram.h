#pragma once
// Runs the host program `ondravel` and the publishing tool as a user does: a depot of version
// trees on disk, the host in a process of its own (output to files, or on a pseudo-terminal).
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

struct DepotVersion {
  std::string name;
  std::map<std::string, std::string> files;  // relative path -> content; "*" at the end: executable
  std::string description;
  bool blocking = false;
  int kind = 0;
  std::string split;  // sizes of the leading parts of the package, "" for the common part size
};

// DEPOT/<name>/files/..., description.txt, blocking, kind, split; versions.txt in the given order.
void writeDepot(const std::string& depot, const std::vector<DepotVersion>& versions);

struct HostResult {
  int status = -1;  // exit status; 128 + signal when a signal ended it; -1 when it had to be killed
  std::string out, err;
};

// Variables set in the host's environment besides the test's own, name -> value.
using Environment = std::map<std::string, std::string>;

// The host started in its own process, standard input from a file of the given text.
class HostProcess {
 public:
  HostProcess(const std::string& directory, const std::vector<std::string>& arguments, const std::string& input = "",
              const Environment& environment = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return m_pid; }
  // Waits at most limit for the end; a process still running then is killed.
  HostResult wait(std::chrono::seconds limit = std::chrono::seconds(120));

 private:
  TempDir m_files;
  pid_t m_pid = -1;
};

HostResult runHost(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::string& input = "", const Environment& environment = {});

// The environment that confines the destructive file calls of a host to root (tests/support/guard),
// each refused path written as a line to log.
Environment confinedTo(const std::string& root, const std::string& log);

// The host on a pseudo-terminal of the given width (100 columns unless told); the input is typed
// once the output shows typeAfter (at once when empty). out holds everything the terminal showed.
HostResult runOnTerminal(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::string& input = "", const std::string& typeAfter = "",
                         unsigned short columns = 100);

// The non-empty lines of a text.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace testsupport

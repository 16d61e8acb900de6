#pragma once
// What every fuzz target shares: a quiet logger, a resolver that never leaves the machine, a
// scratch directory of the process, a loopback port that refuses connections, and checks that
// end the run with a message when an expectation of the component does not hold.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Once per process: logger without configuration (nothing is written), a table resolver
// (127.0.0.1 is "localhost", every other name is unknown), the scratch directory.
void initialise();

// A directory of this process, removed at exit ($FUZZ_SCRATCH_DIR, else /dev/shm, else /tmp).
const std::string& scratch();
// scratch() + "/" + name, emptied (or created) afresh.
std::string freshDirectory(const std::string& name);
void writeFile(const std::string& path, const uint8_t* data, size_t size);
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);

// A port of 127.0.0.1 kept bound without listening for the whole run: every connection to it
// is refused at once and no other program can take it.
uint16_t refusedPort();

// Names of the entries of a directory (not recursive), sorted.
std::string listing(const std::string& directory);

// Prints the message and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const std::string& message);
inline void check(bool condition, const std::string& message) {
  if (!condition) fail(message);
}

}  // namespace fuzzsupport

namespace fuzzsupport {

// An archive and the directory it is unpacked to, in a directory of their own:
//   <name>/package      the archive bytes
//   <name>/root/dest    the destination
// After an unpacking nothing else may exist beside them, the working directory of the process is
// the same, and no unpacked entry carries a setuid, setgid or sticky bit.
class ExtractionSandbox {
 public:
  ExtractionSandbox(const std::string& name, const uint8_t* data, size_t size);
  const std::string& package() const { return m_package; }
  const std::string& destination() const { return m_destination; }
  void checkContained(const char* unpacker) const;

 private:
  std::string m_directory, m_package, m_root, m_destination, m_workingDirectory;
};

}  // namespace fuzzsupport

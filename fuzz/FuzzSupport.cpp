/*
 * Sets up the surroundings that fuzz targets run in and checks what an unpacker leaves on disk.
 * initialise must come first: it creates the scratch directory under which freshDirectory, and so
 * each ExtractionSandbox, places its files. A sandbox lays out a package and an empty destination,
 * the target unpacks, then checkContained compares the tree with that layout. A broken expectation
 * ends in fail, which aborts the process.
 */
#include "FuzzSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/C_Logger.h"
#include "platform/Resolver.h"
#include "platform/Socket.h"

namespace fuzzsupport {
namespace {

namespace fs = std::filesystem;

// Answers from a fixed table, so no lookup reaches a name server. The address is given in network
// byte order, hence the htonl.
class LoopbackResolver : public platform::Resolver {
 public:
  int32_t lookupHost(const std::string& name, std::vector<platform::IpAddress>& addresses) override {
    if (name != "localhost") return platform::kWsaHostNotFound;
    addresses = {platform::IpAddress::v4(htonl(INADDR_LOOPBACK))};
    return 0;
  }
};

// Built on its first use in initialise, before removeScratch is registered there. Exit runs these
// in reverse order, so the string is still alive when removeScratch reads it.
std::string& scratchPath() {
  static std::string path;
  return path;
}

void removeScratch() {
  std::error_code ignored;
  if (!scratchPath().empty()) fs::remove_all(scratchPath(), ignored);
}

std::string makeScratch() {
  const char* chosen = std::getenv("FUZZ_SCRATCH_DIR");
  // A variable that is set but empty counts as unset.
  std::string base = chosen && *chosen ? chosen : (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
  std::string pattern = base + "/ondravel-fuzz-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in a
  // null byte, not the string's constant text.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) fail("cannot create a scratch directory below " + base);
  return name.data();
}

}  // namespace

void initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    scratchPath() = makeScratch();
    std::atexit(removeScratch);
    // No configuration file there: the logger stays silent and costs nothing.
    C_Logger::setConfigDirectory(scratchPath() + "/no-logger-configuration");
    C_Logger::getInstance();
    // Static because the resolver is registered by address and must outlive this lambda.
    static LoopbackResolver resolver;
    platform::setResolver(&resolver);
  });
}

const std::string& scratch() { return scratchPath(); }

std::string freshDirectory(const std::string& name) {
  const fs::path path = fs::path(scratch()) / name;
  std::error_code error;
  // Entries may have lost their write bits: give them back before removing.
  if (fs::exists(path, error)) {
    for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      // Changing permissions follows links, so a symlink is skipped: its target may lie outside
      // this directory. A subdirectory gets its bits back before the increment descends into it,
      // which lets the iterator open it.
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
  }
  fs::create_directories(path, error);
  if (error) fail("cannot prepare " + path.string() + ": " + error.message());
  return path.string();
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& content) {
  writeFile(path, reinterpret_cast<const uint8_t*>(content.data()), content.size());
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  std::error_code error;
  // The status is that of the entry itself, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, error));
}

uint16_t refusedPort() {
  static const uint16_t port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so the system picks a free one; getsockname then writes the
    // chosen number back into address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      fail("cannot reserve a loopback port");
    // Never listened on and never closed: connections are refused for the whole run.
    return ntohs(address.sin_port);
  }();
  return port;
}

std::string listing(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that cannot be opened gives an empty listing, not a failure.
  for (const auto& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::ostringstream text;
  for (const auto& name : names) text << name << '\n';
  return text.str();
}

void fail(const std::string& message) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", message.c_str());
  std::fflush(stderr);
  // abort skips the exit handlers, so removeScratch does not run and the scratch directory stays
  // on disk.
  std::abort();
}

}  // namespace fuzzsupport

namespace fuzzsupport {

// The paths build on one another, so the members must stay declared in this order. The working
// directory is recorded before any unpacking, for checkContained to compare with.
ExtractionSandbox::ExtractionSandbox(const std::string& name, const uint8_t* data, size_t size)
    : m_directory(freshDirectory(name)),
      m_package(m_directory + "/package"),
      m_root(m_directory + "/root"),
      m_destination(m_root + "/dest"),
      m_workingDirectory(std::filesystem::current_path().string()) {
  std::filesystem::create_directories(m_destination);
  writeFile(m_package, data, size);
}

void ExtractionSandbox::checkContained(const char* unpacker) const {
  namespace fs = std::filesystem;
  const std::string who = unpacker;
  // The listing is sorted and holds one name per line, so this equality fails on an added entry as
  // well as on a missing or renamed one.
  check(listing(m_directory) == "package\nroot\n", who + " wrote beside its destination:\n" + listing(m_directory));
  check(listing(m_root) == "dest\n", who + " wrote beside its destination:\n" + listing(m_root));
  check(fs::current_path().string() == m_workingDirectory, who + " changed the working directory");
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(m_destination, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Looks at a link itself, not at its target, whose bits the unpacker may not have set.
    const fs::file_status status = it->symlink_status(error);
    const fs::perms special = fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit;
    check(error || (status.permissions() & special) == fs::perms::none,
          who + " unpacked a setuid, setgid or sticky entry: " + it->path().string());
  }
}

}  // namespace fuzzsupport

#pragma once
// A tmpfs of a few MiB mounted on a fresh directory for one test and unmounted after it, for
// file systems that are nearly full; mounted() is false where the test may not mount.
#include <string>

namespace testsupport {

class TinyFileSystem {
 public:
  TinyFileSystem(const std::string& path, unsigned mebibytes);
  ~TinyFileSystem();
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;
  bool mounted() const { return m_mounted; }

 private:
  std::string m_path;
  bool m_mounted = false;
};

}  // namespace testsupport

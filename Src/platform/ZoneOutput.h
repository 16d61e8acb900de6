#pragma once
// A file of the zones written straight through its descriptor, with no stream buffer between:
// each write is one system call of the caller's block (or a few, when the kernel takes less).
#include <cstddef>
#include <string>

namespace platform {

class ZoneOutput {
 public:
  // Created, or emptied once it proved a file, as openZoneFile with ZoneAccess::Write does (a
  // link or a FIFO under the name is replaced); valid() is false, with the last error set, when
  // it cannot be opened.
  explicit ZoneOutput(const std::string& path);
  ~ZoneOutput();
  ZoneOutput(const ZoneOutput&) = delete;
  ZoneOutput& operator=(const ZoneOutput&) = delete;

  bool valid() const { return m_fd >= 0; }
  // All of data; false with the last error set.
  bool write(const char* data, size_t size);
  // Closes now, so that a late write error is seen; false with the last error set.
  bool close();

 private:
  int m_fd = -1;
};

}  // namespace platform

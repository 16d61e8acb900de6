#include "platform/ZoneOutput.h"

#include <unistd.h>

#include <utility>

#include "platform/FileIo.h"
#include "platform/LastError.h"
#include "platform/ZoneFile.h"

namespace platform {

ZoneOutput::ZoneOutput(const std::string& path) : m_fd(openZoneFile(path, ZoneAccess::Write)) {}

ZoneOutput::~ZoneOutput() {
  if (m_fd >= 0) ::close(m_fd);
}

bool ZoneOutput::write(const char* data, size_t size) { return writeAll(m_fd, data, size) || failWithErrno(); }

bool ZoneOutput::close() { return ::close(std::exchange(m_fd, -1)) == 0 || failWithErrno(); }

}  // namespace platform

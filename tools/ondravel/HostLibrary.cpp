/*
 * Loads the component with dlopen and fills one typed pointer per exported function, so a fully
 * constructed object has them ready to call. A missing library or function ends construction with
 * an exception. The pointers are good only while the object lives, since its destructor unloads
 * the library.
 */
#include "HostLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

HostLibrary::HostLibrary(const std::string& path) : m_path(path) {
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) throw std::runtime_error(std::string("cannot load the component: ") + dlerror());
  resolve(initOndravel, "initOndravel");
  resolve(initOndravelLight, "initOndravelLight");
  resolve(closeOndravel, "closeOndravel");
  resolve(getVersionCount, "getVersionCount");
  resolve(getVersionInfo, "getVersionInfo");
  resolve(downloadUntil, "downloadUntil");
  resolve(closeDownload, "closeDownload");
  resolve(getStatusOndravel, "getStatusOndravel");
  resolve(getResultOndravel, "getResultOndravel");
  resolve(getResultOndravelEx, "getResultOndravelEx");
  resolve(getVersionDLL, "getVersionDLL");
}

HostLibrary::~HostLibrary() {
  if (m_handle) dlclose(m_handle);
}

template <typename Function>
void HostLibrary::resolve(Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(m_handle, name));
  if (!function) {
    // Closed here because resolve runs inside the constructor: when that throws, the destructor
    // does not run.
    dlclose(m_handle);
    m_handle = nullptr;
    throw std::runtime_error(std::string("the component lacks the function ") + name);
  }
}

std::string defaultLibraryPath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating null, so the length bounds the string; a failed call leaves it
  // empty and the folder becomes ".".
  std::string program = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
  const size_t slash = program.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
  const std::string beside = folder + "/libondravel.so";
  const std::string installed = std::filesystem::path(folder + "/" ONDRAVEL_INSTALLED_LIBRARY).lexically_normal();
  // The neighbour wins when both exist, and is also the answer when neither does.
  return !std::filesystem::exists(beside) && std::filesystem::exists(installed) ? installed : beside;
}

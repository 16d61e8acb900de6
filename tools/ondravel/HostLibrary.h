#pragma once
// The component loaded at run time by path, as a host application loads it.
#include <cstdint>
#include <string>

#include "Ondravel.h"

class HostLibrary {
 public:
  // Throws std::runtime_error with the loader's message when the library or a function is missing.
  explicit HostLibrary(const std::string& path);
  ~HostLibrary();
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  decltype(&::initOndravel) initOndravel;
  decltype(&::initOndravelLight) initOndravelLight;
  decltype(&::closeOndravel) closeOndravel;
  decltype(&::getVersionCount) getVersionCount;
  decltype(&::getVersionInfo) getVersionInfo;
  decltype(&::downloadUntil) downloadUntil;
  decltype(&::closeDownload) closeDownload;
  decltype(&::getStatusOndravel) getStatusOndravel;
  decltype(&::getResultOndravel) getResultOndravel;
  decltype(&::getResultOndravelEx) getResultOndravelEx;
  decltype(&::getVersionDLL) getVersionDLL;

  const std::string& path() const { return m_path; }

 private:
  template <typename Function>
  void resolve(Function& function, const char* name);
  void* m_handle = nullptr;
  std::string m_path;
};

// The component next to the running program (the build tree), else the one `cmake --install` put
// beside it (ONDRAVEL_INSTALLED_LIBRARY, relative to the program's folder, e.g. ../lib/libondravel.so.5).
std::string defaultLibraryPath();

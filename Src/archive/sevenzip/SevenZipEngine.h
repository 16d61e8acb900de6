#pragma once
// The 7-Zip engine library ("7z.dll"), loaded for one unpacking attempt and freed with the object.
// An engine is used only when it reports the interface layout of SevenZipInterfaces.h.
#include <string>
#include <vector>

#include "archive/sevenzip/SevenZipInterfaces.h"
#include "platform/DynamicLibrary.h"

namespace sevenzip {

class SevenZipEngine {
 public:
  SevenZipEngine() = default;
  SevenZipEngine(const SevenZipEngine&) = delete;
  SevenZipEngine& operator=(const SevenZipEngine&) = delete;

  // Loads the first of candidates(configuredPath) that loads and checks it; false with the line
  // to log in error().
  bool load(const std::string& configuredPath);
  HRESULT createObject(const GUID& classId, const GUID& interfaceId, void** object) const;
  // Frees a string the engine handed over, with the engine's own allocator.
  void freeString(BSTR text) const;
  const std::string& error() const { return m_error; }

  // The setting SEVENZIP_LIBRARY when set (the only candidate then); else "7z.so" beside the
  // component, the loader's own search, then the Debian and upstream install places.
  static std::vector<std::string> candidates(const std::string& configuredPath);

 private:
  bool loadFirstCandidate(const std::string& configuredPath);
  bool resolveEntryPoints();
  bool checkInterfaceLayout();

  platform::DynamicLibrary m_library;
  std::string m_path;
  std::string m_error;
  CreateObjectFunction m_createObject = nullptr;
  SysFreeStringFunction m_sysFreeString = nullptr;
};

}  // namespace sevenzip

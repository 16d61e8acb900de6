/*
 * Finds, loads and vets the engine library, then passes calls to its entry points. load runs three
 * steps that each need the one before: a library, its two required functions, and a check of the
 * interface layout. The first failing step stops the chain and leaves its reason in m_error.
 * createObject calls the resolved pointer directly, so it may be used only after load has returned
 * true.
 */
#include "archive/sevenzip/SevenZipEngine.h"

#include "archive/sevenzip/CPropertyValue.h"
#include "base/Log.h"
#include "platform/Module.h"
#include "platform/Paths.h"

namespace sevenzip {

namespace {

const char kEngineFileName[] = "7z.so";
const char* const kInstalledEngines[] = {"/usr/lib/p7zip/7z.so", "/usr/lib/7zip/7z.so"};

// Directory of the component's own file (with its trailing separator), empty when unknown.
std::string componentDirectory() {
  // The address of this static lies inside the component's own module, which lets modulePath find
  // the file it was loaded from.
  static const char anchor = 0;
  const std::string path = platform::modulePath(&anchor);
  const std::string::size_type separator = platform::lastSeparator(path);
  // Keeps the separator, so that a file name can be appended directly: "/opt/a/x.so" gives
  // "/opt/a/".
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

std::vector<std::string> SevenZipEngine::candidates(const std::string& configuredPath) {
  // A configured path has no fallback: if it fails to load, no other engine is tried.
  if (!configuredPath.empty()) return {configuredPath};
  std::vector<std::string> paths;
  const std::string directory = componentDirectory();
  if (!directory.empty()) paths.push_back(directory + kEngineFileName);
  paths.push_back(kEngineFileName);
  paths.insert(paths.end(), std::begin(kInstalledEngines), std::end(kInstalledEngines));
  return paths;
}

bool SevenZipEngine::load(const std::string& configuredPath) {
  return loadFirstCandidate(configuredPath) && resolveEntryPoints() && checkInterfaceLayout();
}

bool SevenZipEngine::loadFirstCandidate(const std::string& configuredPath) {
  for (const std::string& candidate : candidates(configuredPath)) {
    if (m_library.load(candidate)) {
      m_path = candidate;
      return true;
    }
    // Each failure overwrites the one before, so when no candidate loads, the error is that of the
    // last one tried.
    m_error = "Unable to load " + m_library.error();
  }
  return false;
}

bool SevenZipEngine::resolveEntryPoints() {
  m_createObject = reinterpret_cast<CreateObjectFunction>(m_library.symbol("CreateObject"));
  if (m_createObject) {
    // Looked up only once CreateObject is found, so that the error read below belongs to the
    // symbol that is missing. It must be resolved before the layout check, whose CPropertyValue
    // objects may free strings through it.
    m_sysFreeString = reinterpret_cast<SysFreeStringFunction>(m_library.symbol("SysFreeString"));
  }
  if (!m_createObject || !m_sysFreeString) {
    m_error = m_library.error();
    return false;
  }
  return true;
}

// Calling into an engine built with another IUnknown (a virtual destructor shifts every slot)
// would call the wrong methods: such an engine is refused before any object of it is made.
bool SevenZipEngine::checkInterfaceLayout() {
  const auto getModuleProp = reinterpret_cast<GetModulePropFunction>(m_library.symbol("GetModuleProp"));
  if (!getModuleProp) {
    m_error = "7-Zip engine '" + m_path +
              "' refused: it does not report its interface layout (GetModuleProp missing), "
              "7-Zip 23 or later is needed";
    return false;
  }
  CPropertyValue interfaceType(*this);
  // The type test matters as much as the value: the accepted layout is number 0, which a property
  // left empty would also show in ulVal.
  if (getModuleProp(kModuleInterfaceType, interfaceType.out()) != S_OK || interfaceType.value().vt != VT_UI4 ||
      interfaceType.value().ulVal != kInterfaceWithoutVirtualDestructor) {
    m_error = "7-Zip engine '" + m_path +
              "' refused: its interfaces do not have the layout this component uses "
              "(IUnknown without virtual destructor)";
    return false;
  }
  CPropertyValue version(*this);
  // The version is only logged, and failing to read it refuses nothing. The high 16 bits are the
  // major number and the low 16 the minor, padded to two digits: 0x00170001 is shown as 23.01.
  if (getModuleProp(kModuleVersion, version.out()) == S_OK && version.value().vt == VT_UI4) {
    const uint32_t minor = version.value().ulVal & 0xFFFF;
    OND_LOG_DEBUG("SevenZipEngine::load", "7-Zip engine '" + m_path + "' version " +
                                              std::to_string(version.value().ulVal >> 16) + (minor < 10 ? ".0" : ".") +
                                              std::to_string(minor));
  }
  return true;
}

HRESULT SevenZipEngine::createObject(const GUID& classId, const GUID& interfaceId, void** object) const {
  return m_createObject(&classId, &interfaceId, object);
}

void SevenZipEngine::freeString(BSTR text) const {
  if (text) m_sysFreeString(text);
}

}  // namespace sevenzip

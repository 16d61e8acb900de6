/*
 * Owns at most one dlopen handle: load() drops the previous library first, and a failed load or
 * lookup leaves its text in m_error. Addresses from symbol() must not be used after free() or
 * another load().
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string loaderMessage(const char* fallback) {
  // Reading dlerror also clears it, so the message is fetched once and kept.
  const char* message = ::dlerror();
  return message ? std::string(message) : std::string(fallback);
}

}  // namespace

DynamicLibrary::~DynamicLibrary() { free(); }

bool DynamicLibrary::load(const std::string& path) {
  free();
  // An empty path would hand back the main program itself.
  if (path.empty()) {
    m_error = "chemin de bibliothèque vide";
    return false;
  }
  ::dlerror();
  m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    m_error = loaderMessage("chargement impossible");
    return false;
  }
  m_error.clear();
  return true;
}

void* DynamicLibrary::symbol(const std::string& name) {
  if (!m_handle) {
    m_error = "bibliothèque non chargée";
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(m_handle, name.c_str());
  if (!address) m_error = loaderMessage("symbole introuvable");
  return address;
}

void DynamicLibrary::free() {
  if (m_handle) {
    ::dlclose(m_handle);
    // Nulling the handle keeps a later free(), such as the destructor's, from closing it twice.
    m_handle = nullptr;
  }
}

}  // namespace platform

#pragma once
// Run-time loading of a shared library by path; symbols never leak into the global namespace.
#include <string>

namespace platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();  // frees the library
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // False on failure, with the loader's message in error().
  bool load(const std::string& path);
  // Null when missing, with the loader's message in error().
  void* symbol(const std::string& name);
  void free();
  bool isLoaded() const { return m_handle != nullptr; }
  const std::string& error() const { return m_error; }

 private:
  void* m_handle = nullptr;
  std::string m_error;
};

}  // namespace platform

#pragma once
// The process-wide binding of the file-manager library: loaded once from the path given at the
// first getInstance, with its 26 entry points resolved by name. A library that cannot be loaded
// or lacks a single name is not used at all, and then every forwarder answers 1 without calling
// anything. The binding logs nothing; the library stays loaded for the life of the process.
#include <array>
#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"

class CFileManager {
 public:
  // The first call creates the binding for the path; later calls return it and ignore their path.
  static CFileManager* getInstance(const std::string& libraryPath);

  // A binding of its own, outside the process-wide one (getInstance is what the component uses).
  explicit CFileManager(const std::string& libraryPath);
  CFileManager(const CFileManager&) = delete;
  CFileManager& operator=(const CFileManager&) = delete;

  bool isLoaded() const { return m_loaded; }

  // One forwarder per entry point; text arguments are narrow NUL-terminated strings and a
  // (buffer, capacity) pair receives a text of at most capacity - 1 characters.
  int32_t initFileManager();
  int32_t closeFileManager();
  int32_t getNameLog(char* buffer, int32_t capacity);
  int32_t writeLog(const char* text);
  int32_t getRefName(char* buffer, int32_t capacity);
  int32_t addFileRefList(const char* refFile, const char* file);
  int32_t removeFileRefList(const char* refFile, const char* file);
  int32_t checkRefFile(const char* refFile);
  int32_t mergeRefFile(const char* refFile, const char* otherRefFile);
  int32_t createRefFile(const char* refFile, const char* directory);
  int32_t getVersionDll(char* buffer, int32_t capacity);
  int32_t getRollbackAvailable(const char* directory);
  int32_t getRetryAvailable(const char* directory);
  int32_t deleteMAJ(const char* directory);
  int32_t applyCopyMaj(const char* sourceDirectory, const char* targetDirectory, const char* refFile);
  int32_t rollBackCopyMaj();
  int32_t majApplied(const char* sourceDirectory, const char* targetDirectory, const char* refFile);
  int32_t checkDataMaj(const char* sourceDirectory, const char* refFile);
  int32_t prepareMaj(const char* sourceEntry, const char* sourceDirectory, const char* targetEntry,
                     const char* targetDirectory);
  int32_t copyFile(const char* source, const char* destination);
  int32_t moveFile(const char* source, const char* destination);
  int32_t renameFile(const char* source, const char* destination);
  int32_t deleteFile(const char* path);
  int32_t checkFile(const char* path);
  int32_t replaceFile(const char* source, const char* destination, const char* backup);
  int32_t moveDir(const char* source, const char* destination);

  // The entry points in the order they are resolved.
  static constexpr size_t kEntryCount = 26;
  static const std::array<const char*, kEntryCount> kEntryNames;

 private:
  enum Entry : size_t {
    kInitFileManager,
    kCloseFileManager,
    kGetNameLog,
    kWriteLog,
    kGetRefName,
    kAddFileRefList,
    kRemoveFileRefList,
    kCheckRefFile,
    kMergeRefFile,
    kCreateRefFile,
    kGetVersionDll,
    kGetRollbackAvailable,
    kGetRetryAvailable,
    kDeleteMAJ,
    kApplyCopyMaj,
    kRollBackCopyMaj,
    kMajApplied,
    kCheckDataMaj,
    kPrepareMaj,
    kCopyFile,
    kMoveFile,
    kRenameFile,
    kDeleteFile,
    kCheckFile,
    kReplaceFile,
    kMoveDir,
  };

  bool resolveEntryPoints();
  // Calls the entry point with the forwarder's own argument types (C calling convention, 32-bit
  // result), or answers 1 when the binding is not loaded.
  template <typename... Arguments>
  int32_t forward(Entry entry, Arguments... arguments) const {
    if (!m_loaded) return 1;
    using Function = int32_t (*)(Arguments...);
    return reinterpret_cast<Function>(m_entries[entry])(arguments...);
  }

  std::array<void*, kEntryCount> m_entries{};
  bool m_loaded = false;
  platform::DynamicLibrary m_module;
};

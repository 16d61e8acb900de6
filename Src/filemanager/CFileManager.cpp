/*
 * Binds a dynamic library's functions by name and passes calls on to them. The constructor loads
 * the library and fills a table of addresses, and forward picks an address from it by Entry number
 * and calls it with the arguments of the public method. The binding is all or nothing: m_loaded
 * becomes true only once the whole table is resolved, and forward tests that flag before it
 * touches the table.
 */
#include "filemanager/CFileManager.h"

// The position of a name is its Entry number, so this list and the enum must keep the same order:
// "copyFile" is at 19, as is kCopyFile. A swapped pair would still resolve, but calls would reach
// the wrong function, perhaps with the wrong arguments.
const std::array<const char*, CFileManager::kEntryCount> CFileManager::kEntryNames = {
    "initFileManager",   "closeFileManager", "getNameLog",   "writeLog",        "getRefName",    "addFileRefList",
    "removeFileRefList", "checkRefFile",     "mergeRefFile", "createRefFile",   "getVersionDll", "getRollbackAvailable",
    "getRetryAvailable", "deleteMAJ",        "applyCopyMaj", "rollBackCopyMaj", "majApplied",    "checkDataMaj",
    "prepareMaj",        "copyFile",         "moveFile",     "renameFile",      "deleteFile",    "checkFile",
    "replaceFile",       "moveDir",
};

CFileManager* CFileManager::getInstance(const std::string& libraryPath) {
  // Lives until the process ends; nothing in the component closes the library.
  static CFileManager instance(libraryPath);
  return &instance;
}

// The library's own dependencies are found through its RUNPATH ($ORIGIN), the way the original
// loader searched the library's directory first.
CFileManager::CFileManager(const std::string& libraryPath) {
  // The names are looked up only after a successful load, since symbol needs the loaded module.
  if (m_module.load(libraryPath) && resolveEntryPoints()) {
    m_loaded = true;
    return;
  }
  // Reached when the load failed or a name was missing. In the second case the table is partly
  // filled with addresses inside the module being freed, so it is cleared as well.
  m_module.free();
  m_entries.fill(nullptr);
}

bool CFileManager::resolveEntryPoints() {
  for (size_t entry = 0; entry < kEntryCount; ++entry) {
    m_entries[entry] = m_module.symbol(kEntryNames[entry]);
    // Stops at the first missing name and leaves the earlier addresses in the table for the
    // constructor to clear.
    if (!m_entries[entry]) return false;
  }
  return true;
}

// The forwarders give no types to forward: it deduces the function pointer type from the
// arguments, so the parameter types declared here are the library's calling signature. Changing
// one, say int32_t to size_t, still compiles but calls the library with a different signature.
int32_t CFileManager::initFileManager() { return forward(kInitFileManager); }
int32_t CFileManager::closeFileManager() { return forward(kCloseFileManager); }
// When the binding is not loaded the buffer is left untouched, so a caller must look at the result
// before reading it.
int32_t CFileManager::getNameLog(char* buffer, int32_t capacity) { return forward(kGetNameLog, buffer, capacity); }
int32_t CFileManager::writeLog(const char* text) { return forward(kWriteLog, text); }
int32_t CFileManager::getRefName(char* buffer, int32_t capacity) { return forward(kGetRefName, buffer, capacity); }
int32_t CFileManager::addFileRefList(const char* refFile, const char* file) {
  return forward(kAddFileRefList, refFile, file);
}
int32_t CFileManager::removeFileRefList(const char* refFile, const char* file) {
  return forward(kRemoveFileRefList, refFile, file);
}
int32_t CFileManager::checkRefFile(const char* refFile) { return forward(kCheckRefFile, refFile); }
int32_t CFileManager::mergeRefFile(const char* refFile, const char* otherRefFile) {
  return forward(kMergeRefFile, refFile, otherRefFile);
}
int32_t CFileManager::createRefFile(const char* refFile, const char* directory) {
  return forward(kCreateRefFile, refFile, directory);
}
int32_t CFileManager::getVersionDll(char* buffer, int32_t capacity) {
  return forward(kGetVersionDll, buffer, capacity);
}
int32_t CFileManager::getRollbackAvailable(const char* directory) { return forward(kGetRollbackAvailable, directory); }
int32_t CFileManager::getRetryAvailable(const char* directory) { return forward(kGetRetryAvailable, directory); }
int32_t CFileManager::deleteMAJ(const char* directory) { return forward(kDeleteMAJ, directory); }
int32_t CFileManager::applyCopyMaj(const char* sourceDirectory, const char* targetDirectory, const char* refFile) {
  return forward(kApplyCopyMaj, sourceDirectory, targetDirectory, refFile);
}
int32_t CFileManager::rollBackCopyMaj() { return forward(kRollBackCopyMaj); }
int32_t CFileManager::majApplied(const char* sourceDirectory, const char* targetDirectory, const char* refFile) {
  return forward(kMajApplied, sourceDirectory, targetDirectory, refFile);
}
int32_t CFileManager::checkDataMaj(const char* sourceDirectory, const char* refFile) {
  return forward(kCheckDataMaj, sourceDirectory, refFile);
}
// Each side gives its entry before its directory. All four are plain text pointers, so the
// compiler does not notice a swapped pair.
int32_t CFileManager::prepareMaj(const char* sourceEntry, const char* sourceDirectory, const char* targetEntry,
                                 const char* targetDirectory) {
  return forward(kPrepareMaj, sourceEntry, sourceDirectory, targetEntry, targetDirectory);
}
int32_t CFileManager::copyFile(const char* source, const char* destination) {
  return forward(kCopyFile, source, destination);
}
int32_t CFileManager::moveFile(const char* source, const char* destination) {
  return forward(kMoveFile, source, destination);
}
int32_t CFileManager::renameFile(const char* source, const char* destination) {
  return forward(kRenameFile, source, destination);
}
int32_t CFileManager::deleteFile(const char* path) { return forward(kDeleteFile, path); }
int32_t CFileManager::checkFile(const char* path) { return forward(kCheckFile, path); }
int32_t CFileManager::replaceFile(const char* source, const char* destination, const char* backup) {
  return forward(kReplaceFile, source, destination, backup);
}
int32_t CFileManager::moveDir(const char* source, const char* destination) {
  return forward(kMoveDir, source, destination);
}

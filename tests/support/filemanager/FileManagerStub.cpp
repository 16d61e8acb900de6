// Stub file-manager library. Every entry point (and, on request, every load) records its call and answers 0, or 1 when
// named in ONDRAVEL_FM_STUB_FAIL. prepareMaj really places the version: it renames the source entry to the target entry
// (answering 2 when that fails).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "FileManagerStub.h"

// Unmangled names with default visibility let the entry points be found by name even in a build
// that hides its symbols.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Only an unset variable gives the fallback; one set to an empty string comes back empty.
std::string environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// Ends the recursion below. It must be declared before the template, since argument-dependent
// lookup for a std::ostringstream would not search this namespace.
void appendArguments(std::ostringstream&) {}
// Writes a tab and one argument, then calls itself with the rest: "a" and 5 give a tab, a, a tab,
// 5. A null text is written as a word because a null char pointer must not be streamed.
template <typename First, typename... Rest>
void appendArguments(std::ostringstream& line, First first, Rest... rest) {
  line << '\t';
  // Has to be if constexpr: for an integer, the two results of the ?: below would have no common
  // type.
  if constexpr (std::is_pointer_v<First>) {
    line << (first ? first : "(null)");
  } else {
    line << first;
  }
  appendArguments(line, rest...);
}

// Records the call and gives its configured answer.
template <typename... Arguments>
int32_t answer(const char* name, Arguments... arguments) {
  const std::string record = environment(filemanagerstub::kRecordVariable, "");
  if (!record.empty()) {
    std::ostringstream line;
    line << name;
    appendArguments(line, arguments...);
    // Opened for appending and closed again within this statement, so earlier lines are kept and
    // the new one is in the file before the entry point returns.
    std::ofstream(record, std::ios::app) << line.str() << '\n';
  }
  // Commas around both the list and the name make only whole names match; without them, listing
  // removeFileRefList would make moveFile fail too. Spaces in the list are not trimmed.
  const std::string failing = "," + environment(filemanagerstub::kFailVariable, "") + ",";
  return failing.find("," + std::string(name) + ",") == std::string::npos ? 0 : 1;
}

// Leaves the buffer untouched when it is null or the capacity is not positive; otherwise the
// result is terminated, cut if need be.
void copyText(const std::string& text, char* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  // One byte is kept for the terminator: "version" with a capacity of 4 gives "ver".
  const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Runs while the library is being loaded, before a caller can reach an entry point. The answer is
// dropped, so naming "load" among the failures does not stop the load.
__attribute__((constructor)) void recordLoad() {
  if (std::getenv(filemanagerstub::kRecordLoadsVariable)) answer("load");
}

}  // namespace

STUB_EXPORT int32_t initFileManager() { return answer("initFileManager"); }
STUB_EXPORT int32_t closeFileManager() { return answer("closeFileManager"); }
// The text is copied before the answer is worked out, so the buffer is filled even when the call
// is set to fail. The record shows the capacity, not the buffer.
STUB_EXPORT int32_t getNameLog(char* buffer, int32_t capacity) {
  copyText(environment(filemanagerstub::kLogNameVariable, "filemanager-stub.log"), buffer, capacity);
  return answer("getNameLog", capacity);
}
STUB_EXPORT int32_t writeLog(const char* text) { return answer("writeLog", text); }
STUB_EXPORT int32_t getRefName(char* buffer, int32_t capacity) {
  copyText(environment(filemanagerstub::kRefNameVariable, "version"), buffer, capacity);
  return answer("getRefName", capacity);
}
// Like the other entry points that only call answer, this one touches none of the files named in
// its arguments.
STUB_EXPORT int32_t addFileRefList(const char* a, const char* b) { return answer("addFileRefList", a, b); }
STUB_EXPORT int32_t removeFileRefList(const char* a, const char* b) { return answer("removeFileRefList", a, b); }
STUB_EXPORT int32_t checkRefFile(const char* a) { return answer("checkRefFile", a); }
STUB_EXPORT int32_t mergeRefFile(const char* a, const char* b) { return answer("mergeRefFile", a, b); }
STUB_EXPORT int32_t createRefFile(const char* a, const char* b) { return answer("createRefFile", a, b); }
STUB_EXPORT int32_t getVersionDll(char* buffer, int32_t capacity) {
  copyText("1, 0, 0, 0", buffer, capacity);
  return answer("getVersionDll", capacity);
}
STUB_EXPORT int32_t getRollbackAvailable(const char* a) { return answer("getRollbackAvailable", a); }
STUB_EXPORT int32_t getRetryAvailable(const char* a) { return answer("getRetryAvailable", a); }
STUB_EXPORT int32_t deleteMAJ(const char* a) { return answer("deleteMAJ", a); }
STUB_EXPORT int32_t applyCopyMaj(const char* a, const char* b, const char* c) {
  return answer("applyCopyMaj", a, b, c);
}
STUB_EXPORT int32_t rollBackCopyMaj() { return answer("rollBackCopyMaj"); }
STUB_EXPORT int32_t majApplied(const char* a, const char* b, const char* c) { return answer("majApplied", a, b, c); }
STUB_EXPORT int32_t checkDataMaj(const char* a, const char* b) { return answer("checkDataMaj", a, b); }
// Only the two entries take part in the rename; the directories are just recorded.
STUB_EXPORT int32_t prepareMaj(const char* sourceEntry, const char* sourceDirectory, const char* targetEntry,
                               const char* targetDirectory) {
  const int32_t result = answer("prepareMaj", sourceEntry, sourceDirectory, targetEntry, targetDirectory);
  // A configured failure returns before the rename, so the source entry stays where it was.
  if (result != 0) return result;
  // Follows POSIX rename: an existing target file is replaced, and entries on different file
  // systems give 2.
  return std::rename(sourceEntry, targetEntry) == 0 ? 0 : 2;
}
STUB_EXPORT int32_t copyFile(const char* a, const char* b) { return answer("copyFile", a, b); }
STUB_EXPORT int32_t moveFile(const char* a, const char* b) { return answer("moveFile", a, b); }
STUB_EXPORT int32_t renameFile(const char* a, const char* b) { return answer("renameFile", a, b); }
STUB_EXPORT int32_t deleteFile(const char* a) { return answer("deleteFile", a); }
STUB_EXPORT int32_t checkFile(const char* a) { return answer("checkFile", a); }
STUB_EXPORT int32_t replaceFile(const char* a, const char* b, const char* c) { return answer("replaceFile", a, b, c); }
#ifndef FILEMANAGER_STUB_WITHOUT_MOVEDIR
// Left out when the macro is defined, so that looking up moveDir in the library then fails.
STUB_EXPORT int32_t moveDir(const char* a, const char* b) { return answer("moveDir", a, b); }
#endif

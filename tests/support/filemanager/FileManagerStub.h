#pragma once
// Environment variables that set the behaviour of the stub file-manager library.
namespace filemanagerstub {

// Comma-separated entry point names that answer 1 (failure) instead of 0.
constexpr const char* kFailVariable = "ONDRAVEL_FM_STUB_FAIL";
// The name getRefName gives (default "version").
constexpr const char* kRefNameVariable = "ONDRAVEL_FM_STUB_REFNAME";
// The text getNameLog gives (default "filemanager-stub.log").
constexpr const char* kLogNameVariable = "ONDRAVEL_FM_STUB_LOGNAME";
// A file to which every call appends one line: the name, then each argument after a tab
// (texts as given, integers in decimal). No record when unset.
constexpr const char* kRecordVariable = "ONDRAVEL_FM_STUB_RECORD";
// When set (to anything), each load of the library is recorded too, as a call named "load".
constexpr const char* kRecordLoadsVariable = "ONDRAVEL_FM_STUB_RECORD_LOADS";

}  // namespace filemanagerstub

#pragma once
// Per-thread last error number, in the numbering the component reports.
#include <cstdint>
#include <string>

namespace platform {

enum SystemError : uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorNotSameDevice = 17,
  kErrorNoMoreFiles = 18,
  kErrorWriteFault = 29,
  kErrorSharingViolation = 32,
  kErrorHandleDiskFull = 39,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorDirNotEmpty = 145,
  kErrorAlreadyExists = 183,
  kErrorFilenameTooLong = 206,
  kErrorDirectory = 267,
  kErrorOperationAborted = 995,
  kErrorRequestAborted = 1235,
};

uint32_t getLastError();
void setLastError(uint32_t error);
// Maps an errno value onto the numbering above (unknown values give kErrorInvalidParameter).
uint32_t errorFromErrno(int errnoValue);
// Sets the last error (with no errno behind it) and returns false, for "fail with the last error
// set" paths.
bool failWith(uint32_t error);
// Sets the last error from errno and returns false.
bool failWithErrno();
// The same for a call on one path: a missing path gives 3 when its directory is missing too
// (as Windows tells "path not found" from "file not found"), 2 otherwise.
bool failWithErrnoOnPath(const std::string& path);
// The errno the last error was mapped from; 0 when it was set without one.
int getLastErrno();
// Sets the last error to error, keeping errnoValue as the system's reason for it, and returns false.
bool failWithSystemError(uint32_t error, int errnoValue);

// The system's reason for a failed call in words, for a log line: "disque plein" for a full file
// system or a file beyond the process's size limit, else the system's own words; the errno follows
// in parentheses.
std::string errnoText(int errnoValue);
// The last error for a log line: its number, then errnoText of the errno that set it when one did
// ("5 : Permission denied (errno 13)").
std::string lastErrorText();

}  // namespace platform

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
// Sets the last error from errno and returns false, for "fail with the last error set" paths.
bool failWithErrno();
// The same for a call on one path: a missing path gives 3 when its directory is missing too
// (as Windows tells "path not found" from "file not found"), 2 otherwise.
bool failWithErrnoOnPath(const std::string& path);

}  // namespace platform

#pragma once
// The flag file (FLAG_FILE) a staging leaves for the host: "<version>|<target directory's full
// path>" and a line end. Its lines keep the names CDownloadProc::createFileFlag and
// CDownloadProc::deleteFileFlag.
#include <string>

namespace ondravel::procedures {

/// Writes the flag file at path for version, staged in the target at targetFullPath. True when
/// written and closed.
bool createFileFlag(const std::string& path, const std::string& version, const std::string& targetFullPath);
/// Removes the flag file at path; true also when there is none.
bool deleteFileFlag(const std::string& path);

}  // namespace ondravel::procedures

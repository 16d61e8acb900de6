#pragma once
// Directory tree operations on the working zones. None of them logs or throws; each gives
// non-zero for success and 0 for failure (the system's last error says why), and the caller turns
// a failure into its own message and code. Child paths are parent + '/' + name.
#include <cstdint>
#include <string>
#include <vector>

// 0 for an empty path; else the system's delete (a read-only file is not deleted).
int32_t removeFile(const std::string& path);
// 0 for an empty path; else creates that one level (an existing directory makes it fail).
int32_t makeDirectory(const std::string& path);
// Creates every level; the result is that of creating the last level (0 when it existed).
int32_t makeDirectoryPath(const std::string& path);
// 1 when a search on the path itself finds a file or a directory.
int32_t pathExists(const std::string& path);
// Deletes the plain files (attribute set exactly 0x80 or 0x20) of one directory except keptName.
int32_t purgeFiles(const std::string& directory, const std::string& keptName);
// Empties the directory at every depth and keeps the directory itself.
int32_t purgeDirectory(const std::string& directory);
// 0 for an empty path; else removes the directory when it is empty.
int32_t removeEmptyDirectory(const std::string& directory);
// Moves one file (or a whole directory), replacing an existing destination file.
int32_t moveFileReplacing(const std::string& source, const std::string& destination);
// Whole move when the destination is missing; a merge replacing same-named files otherwise.
int32_t moveDirectoryTree(const std::string& source, const std::string& destination);
// Appends the names of the entries whose lower-cased name contains "." + extension.
void listFilesByExtension(const std::string& directory, const std::string& extension,
                          std::vector<std::string>& names);

#pragma once
// Directory tree operations on the working zones. None of them logs or throws; each gives true
// for success and false for failure (the system's last error says why), and the caller turns a
// failure into its own message and code. Child paths are parent + '/' + name. Names are taken
// literally: '*' and '?' are characters of a name like any other.
//
// The walkers and moves (purgeFiles, purgeDirectory, removeEmptyDirectory, moveFileReplacing,
// moveDirectoryTree, listFilesByExtension) refuse an empty path and the root directory however it
// is spelt or reached through links (last error 3 or 5; listFilesByExtension leaves the list as it
// was), whatever their callers checked.
#include <cstdint>
#include <string>
#include <vector>

// False for an empty path; else the system's delete (a read-only file is not deleted).
bool removeFile(const std::string& path);
// removeFile for a file the component keeps in its zones, read-only or not (its attribute cleared
// first): a file it judged of no use must not be found again at every later run.
bool removeZoneFile(const std::string& path);
// False for an empty path; else creates that one level (an existing directory makes it fail).
bool makeDirectory(const std::string& path);
// Creates every level; the result is that of creating the last level (false when it existed). Only
// the levels ".", ".." and a leading drive prefix are not created. When the last level is missing
// its parent, the last error is that of the first level that could not be made (access denied,
// read-only file system, ...).
bool makeDirectoryPath(const std::string& path);
// True when the path itself names a file, a directory or a symbolic link.
bool pathExists(const std::string& path);
// Deletes the plain files (attribute set exactly 0x80 or 0x20) of one directory except keptName.
bool purgeFiles(const std::string& directory, const std::string& keptName);
// Empties the directory at every depth and keeps the directory itself, and the entry keptName of
// its first level when one is named. Read-only files are deleted too (their attribute cleared
// first): the zones it empties hold what packages staged. Symbolic links are removed themselves,
// never followed.
bool purgeDirectory(const std::string& directory, const std::string& keptName = std::string());
// True when the directory (or the directory a symbolic link leads to) lists no entry but "." and
// ".."; false otherwise, for a path that is no readable directory too.
bool isEmptyDirectory(const std::string& directory);
// Removes the entry at relative below root: a file, a symbolic link (the link itself) or a whole
// directory tree. No link is followed on the way: a level that is a file or a link holds nothing
// to remove below it. Success too when nothing lies there. The caller checks relative (no empty,
// "." or ".." element, no leading separator); root is refused as the walkers refuse it.
bool removeBelow(const std::string& root, const std::string& relative);
// False for an empty path; else removes the directory when it is empty.
bool removeEmptyDirectory(const std::string& directory);
// Moves one file (or a whole directory), replacing an existing destination file, read-only or not
// (a destination that stays in place keeps its attribute).
bool moveFileReplacing(const std::string& source, const std::string& destination);
// Whole move when the destination is missing; a merge otherwise, in which each entry of the source
// replaces what the destination holds at its name whatever its kind: a file replaces a file (read-
// only or not) or a symbolic link, a directory merges into a directory, and a directory that meets
// a file or a link, or a file that meets a directory, takes the place of the removed entry. Below
// the destination nothing is written through a symbolic link.
bool moveDirectoryTree(const std::string& source, const std::string& destination);
// The bytes of the entries at every depth of the directory, as their sizes read (a symbolic link
// counts as itself, never followed); 0 for a directory that cannot be searched.
uint64_t treeBytes(const std::string& directory);
// Appends the names of the entries whose lower-cased name contains "." + extension.
void listFilesByExtension(const std::string& directory, const std::string& extension, std::vector<std::string>& names);

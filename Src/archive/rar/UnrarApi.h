#pragma once
// The four calls of the RAR unpacking library, with its published record layouts and codes,
// served by libarchive's RAR 4 and RAR 5 readers. Internal to the component (hidden visibility,
// never exported).
//
// What the records carry here:
// - RAROpenArchiveDataEx: ArcName and OpenMode are read; OpenResult is set, CmtSize, CmtState
//   and Flags are set to 0 (comments and archive flags are not reported). ArcNameW, Callback,
//   UserData, OpFlags and CmtBufW are not used: no password is ever asked, volumes are not joined.
// - RARHeaderData: ArcName, FileName (UTF-8, '/' separators, cut to 259 bytes), Flags
//   (RHDF_DIRECTORY, RHDF_ENCRYPTED), UnpSize (low 32 bits), HostOS (Unix: libarchive reports Unix
//   modes) and FileAttr (the mode) are set; the other fields are 0.
#include <cstdint>

namespace unrar {

enum RarError : int {
  ERAR_SUCCESS = 0,
  ERAR_END_ARCHIVE = 10,
  ERAR_NO_MEMORY = 11,
  ERAR_BAD_DATA = 12,
  ERAR_BAD_ARCHIVE = 13,
  ERAR_UNKNOWN_FORMAT = 14,
  ERAR_EOPEN = 15,
  ERAR_ECREATE = 16,
  ERAR_ECLOSE = 17,
  ERAR_EREAD = 18,
  ERAR_EWRITE = 19,
  ERAR_SMALL_BUF = 20,
  ERAR_UNKNOWN = 21,
  ERAR_MISSING_PASSWORD = 22,
  ERAR_EREFERENCE = 23,
  ERAR_BAD_PASSWORD = 24,
};

enum RarOpenMode : unsigned int {
  RAR_OM_LIST = 0,
  RAR_OM_EXTRACT = 1,
  RAR_OM_LIST_INCSPLIT = 2,
};

enum RarOperation : int {
  RAR_SKIP = 0,
  RAR_TEST = 1,
  RAR_EXTRACT = 2,
};

enum RarHeaderFlag : unsigned int {
  RHDF_SPLITBEFORE = 0x01,
  RHDF_SPLITAFTER = 0x02,
  RHDF_ENCRYPTED = 0x04,
  RHDF_SOLID = 0x10,
  RHDF_DIRECTORY = 0x20,
};

constexpr unsigned int kHostOsUnix = 3;

using HANDLE = void*;
using LPARAM = intptr_t;
using UNRARCALLBACK = int (*)(unsigned int msg, LPARAM userData, LPARAM p1, LPARAM p2);

struct RARHeaderData {
  char ArcName[260];
  char FileName[260];
  unsigned int Flags;
  unsigned int PackSize;
  unsigned int UnpSize;
  unsigned int HostOS;
  unsigned int FileCRC;
  unsigned int FileTime;
  unsigned int UnpVer;
  unsigned int Method;
  unsigned int FileAttr;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
};

struct RAROpenArchiveDataEx {
  char* ArcName;
  wchar_t* ArcNameW;
  unsigned int OpenMode;
  unsigned int OpenResult;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
  unsigned int Flags;
  UNRARCALLBACK Callback;
  LPARAM UserData;
  unsigned int OpFlags;
  wchar_t* CmtBufW;
  unsigned int Reserved[25];
};

// Null with OpenResult set when the archive cannot be opened as RAR (ERAR_EOPEN: the file cannot
// be read; ERAR_BAD_ARCHIVE: not a RAR archive).
HANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* archiveData);
int RARCloseArchive(HANDLE archive);
// 0: the next entry is current; ERAR_END_ARCHIVE: no more entries; ERAR_MISSING_PASSWORD:
// encrypted headers; ERAR_BAD_DATA: a damaged or truncated archive.
int RARReadHeader(HANDLE archive, RARHeaderData* header);
// RAR_EXTRACT writes the current entry to destName when given, else below destPath (the current
// directory when null) at its stored path. Entry names that are absolute or climb out with "..",
// device nodes, FIFOs, sockets and symbolic links whose target is absolute or leaves the tree
// (entryname::admitted, entryname::linkStaysInside) are refused (ERAR_ECREATE), as is writing
// through a symbolic link; execute bits are kept, never setuid, setgid or sticky, within the
// process umask. Encrypted data gives ERAR_MISSING_PASSWORD and writes nothing. In a
// RAR_OM_LIST archive every operation skips.
int RARProcessFile(HANDLE archive, int operation, const char* destPath, const char* destName);

}  // namespace unrar

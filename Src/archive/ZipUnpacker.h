#pragma once
// Unpacks a whole ZIP archive below a destination directory through minizip, keeping the stored
// paths and replacing existing files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/UnpackBounds.h"

class CMajElement;

class ZipUnpacker {
 public:
  // The element's progress goes from its value to its ceiling over the entries (null: none).
  // The unpacking is held to limits, on threads as many as threadsFor(threads) gives.
  ZipUnpacker(CMajElement* element, const unpackbounds::Limits& limits, int64_t threads = 1)
      : m_element(element), m_limits(limits), m_threads(threadsFor(threads)) {}

  // The threads of an unpacking for [Config] UNPACK_THREADS: the setting, or kDefaultThreads
  // when it is 0 (or less), and never more than the processors the process may run on. One
  // thread unpacks the entries in turn, in the archive's order.
  static size_t threadsFor(int64_t setting);
  static constexpr size_t kDefaultThreads = 4;

  // True when unpacked; false when it failed (files written before the failure stay). An archive
  // made of its end record alone has no entries: true, nothing written. Entries that
  // entryname::admitted refuses (a ".." element, a device node, FIFO or socket) and links whose
  // target leaves the tree fail the unpacking; a link that stays inside comes out as a file holding
  // its target.
  //
  // On several threads each thread has its own handle on the archive and takes the next entry
  // in the archive's order; entries on one path (the same name, a directory and what lies below
  // it) still go in the archive's order (archive/EntryOrder.h). The lines the entries log and the
  // progress come in the archive's order all the same, and the entry reported is the first one
  // that failed in that order: entries after it that other threads had begun are abandoned, and
  // the files they created where nothing lay are removed again.
  bool unzip(const std::string& archivePath, const std::string& destination);
  // For a package that another unpacker reads (the 7-Zip engine, libarchive): false, with one
  // refusal logged under operation, when the file is a ZIP whose entries overlap. A ZIP is known
  // by its end record's signature, as every ZIP reader finds it, never by its name; any other
  // file, and a ZIP whose directory cannot be read, are left to that unpacker.
  static bool admitsEntryLayout(const std::string& archivePath, const char* operation);
  // Creates the one directory level "baseDirectory/entryName" less the entry's trailing
  // separator; true when created. Logs a failure (it exists, its parent is missing).
  static bool mymkdir(const std::string& entryName, const std::string& baseDirectory);

 private:
  CMajElement* m_element;
  unpackbounds::Limits m_limits;
  size_t m_threads;
};

#pragma once
// The answer of every agent in local mode: the list file of LOCAL_DIR, copied into the working
// directory's answer file as a server's answer would be written there.
#include <cstdint>
#include <string>

namespace ondravel::procedures {

enum class LocalListCopy {
  Copied,     // answerPath names the copy
  Absent,     // no regular file to read: nothing logged, nothing written
  NotStored,  // logged: too long, or the answer file could not be written
};

// Copies source into "inter0.tmp" of the directory extract. A source of more than maxBytes is not
// stored, as a copy that fails, and is not read to its end (one that grows past it during the
// copy too). Only a regular file is read: a FIFO would hang the run, a device such as /dev/zero
// fill the disk.
LocalListCopy copyLocalList(const std::string& source, const std::string& extract, int64_t maxBytes,
                            std::string& answerPath);

}  // namespace ondravel::procedures

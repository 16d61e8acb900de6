#pragma once
// Who holds a lock that platform::FileLock takes: its holder writes its process id into the
// locked file, so that a refused process, or a host explaining the refusal, can name it.
#include <cstdint>
#include <string>

namespace ondravel::hostkit {

// Writes the process's id into the open file, replacing what an earlier holder wrote.
void writeOwnPid(int fd);
// The process id written at the start of the open file, 0 when it holds none.
int64_t pidWrittenIn(int fd);
// The process that holds a lock on path, 0 when no one does or the file cannot be read. Never
// follows a link nor waits for a FIFO's writer: such a leftover holds no pid.
int64_t lockHolder(const std::string& path);

}  // namespace ondravel::hostkit

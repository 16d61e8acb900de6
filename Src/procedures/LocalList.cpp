#include "procedures/LocalList.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/Log.h"
#include "base/StdioFile.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/ZoneFile.h"

namespace ondravel::procedures {

namespace {

// The copy's lines carry the name of the step that asks the agents, as they always have.
constexpr const char* kOp = "CHttp::downloadFromURL";
constexpr const char* kAnswerFileName = "inter0.tmp";

LocalListCopy refuseLong(const std::string& source, int64_t maxBytes) {
  OND_LOG_ERROR_REPORT(kOp, "Erreur fichier liste local " + source + " trop long (au plus " + std::to_string(maxBytes) +
                                " octets) : non lu");
  return LocalListCopy::NotStored;
}

std::string answerFileIn(const std::string& extract) {
  std::string path = extract;
  if (!path.empty() && !platform::isPathSeparator(path.back())) path += platform::kPathSeparator;
  return path + kAnswerFileName;
}

// What a copy did: whether every byte read was written, and the system's reason when not.
struct Copied {
  bool written = true;
  int writeError = 0;
  int64_t bytes = 0;
};

// Copies until the input ends, a write fails or more than maxBytes have come.
Copied copyBytes(std::FILE* input, std::FILE* output, int64_t maxBytes) {
  Copied copied;
  std::vector<char> chunk(size_t{64} * 1024);
  for (size_t n;
       copied.written && copied.bytes <= maxBytes && (n = std::fread(chunk.data(), 1, chunk.size(), input)) > 0;
       copied.bytes += static_cast<int64_t>(n)) {
    copied.written = std::fwrite(chunk.data(), 1, n, output) == n;
    if (!copied.written) copied.writeError = errno;
  }
  return copied;
}

}  // namespace

LocalListCopy copyLocalList(const std::string& source, const std::string& extract, int64_t maxBytes,
                            std::string& answerPath) {
  StdioFile input(platform::openRegularFileForReading(source));
  if (!input) return LocalListCopy::Absent;
  uint64_t size = 0;
  if (platform::regularFileSize(source, size) && size > static_cast<uint64_t>(maxBytes))
    return refuseLong(source, maxBytes);

  const std::string path = answerFileIn(extract);
  StdioFile output(platform::openZoneStream(path, platform::ZoneAccess::Write));
  if (!output) {
    OND_LOG_ERROR_REPORT(kOp, "Erreur ouverture fichier " + path + " en écriture");
    return LocalListCopy::NotStored;
  }
  Copied copied = copyBytes(input.get(), output.get(), maxBytes);
  const bool read = !std::ferror(input.get());
  if (read && !closeStdioFile(output) && copied.written) {
    copied.written = false;
    copied.writeError = errno;
  }
  copied.written = read && copied.written;
  if (copied.written && copied.bytes > maxBytes) return refuseLong(source, maxBytes);
  if (!copied.written) {
    const std::string reason = copied.writeError != 0 ? " : " + platform::errnoText(copied.writeError) : "";
    OND_LOG_ERROR_REPORT(kOp, "Erreur ecriture fichier de reception '" + logmsg::escaped(path) + "'" + reason);
    return LocalListCopy::NotStored;
  }
  answerPath = path;
  return LocalListCopy::Copied;
}

}  // namespace ondravel::procedures

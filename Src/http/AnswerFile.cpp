#include "http/AnswerFile.h"

#include <algorithm>
#include <cerrno>

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/FreeSpace.h"
#include "platform/LastError.h"
#include "platform/RegularFile.h"
#include "platform/ZoneFile.h"

namespace {
// The sink's lines carry the names of the reception steps they were logged by.
constexpr const char* kReceptionOp = "CHttp::Get";
constexpr const char* kWriteOp = "CHttp::writeEntity";

// The bytes of a file opened for appending (its position is the end only once it is written to).
int64_t heldBytes(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long at = std::ftell(file);
  return at > 0 ? at : 0;
}

// The first count bytes of the file at path to the observer; false when they cannot all be read.
bool observeFile(const std::string& path, int64_t count, ByteObserver& observer) {
  StdioFile file(platform::openRegularFileForReading(path));
  if (!file) return false;
  std::vector<char> piece(AnswerFile::kStreamBuffer);
  while (count > 0) {
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(piece.size())));
    const size_t read = std::fread(piece.data(), 1, wanted, file.get());
    if (read == 0) return false;
    observer.observe(piece.data(), read);
    count -= static_cast<int64_t>(read);
  }
  return true;
}
}  // namespace

Outcome AnswerFile::open(const std::string& path, Opening from) {
  // An empty path gets both lines: the missing name, then the file that cannot be opened.
  m_path = path;
  if (path.empty()) {
    OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur le nom du fichier n'est pas renseigné");
  } else {
    m_file = StdioFile(platform::openZoneStream(
        path, from == Opening::End ? platform::ZoneAccess::Append : platform::ZoneAccess::Write));
    if (m_file) {
      m_held = from == Opening::End ? heldBytes(m_file.get()) : 0;
      m_holding = false;
      m_flushed = std::chrono::steady_clock::now();
      m_buffer.resize(kStreamBuffer);
      std::setvbuf(m_file.get(), m_buffer.data(), _IOFBF, m_buffer.size());
    }
  }
  if (m_file) return observeHeld(from);
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur ouverture fichier " + path + " en écriture");
  return Outcome::failure(code::kAnswerNotStored);
}

Outcome AnswerFile::observeHeld(Opening from) {
  if (!m_observer || (from == Opening::End && m_observer->observed() == m_held)) return Outcome::success();
  m_observer->restart();
  if (from == Opening::Start || observeFile(m_path, m_held, *m_observer)) return Outcome::success();
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur lecture du début reçu de " + logmsg::escaped(m_path));
  return Outcome::failure(code::kAnswerNotStored);
}

Outcome AnswerFile::restart() {
  m_file.reset();
  m_written = 0;
  return open(m_path);
}

Outcome AnswerFile::tooLong(const std::string& what) {
  m_overflowed = true;
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur réponse trop longue : " + what);
  return Outcome::failure(code::kAnswerIncomplete);
}

Outcome AnswerFile::refuseAnnounced(int64_t length) {
  return tooLong(std::to_string(length) + " octets annoncés, au plus " + std::to_string(m_capacity));
}

Outcome AnswerFile::withoutRoom(const std::string& what, uint64_t room) const {
  OND_LOG_ERROR_REPORT(kWriteOp, "Erreur place insuffisante pour '" + logmsg::escaped(m_path) + "' : " + what + ", " +
                                     std::to_string(room) + " octets libres (réserve de " +
                                     std::to_string(platform::kReservedBytes) + " octets)");
  return Outcome::failure(code::kAnswerNotStored);
}

bool AnswerFile::hasRoom(uint64_t wanted, uint64_t& room) const {
  return m_capacity != kUnbounded || platform::leavesReserve(m_path, wanted, room);
}

Outcome AnswerFile::roomFor(int64_t length) const {
  uint64_t room = 0;
  if (hasRoom(static_cast<uint64_t>(length < 0 ? 0 : length), room)) return Outcome::success();
  return withoutRoom(std::to_string(length) + " octets annoncés", room);
}

Outcome AnswerFile::roomKept(size_t count) const {
  const int64_t before = m_written - static_cast<int64_t>(count);
  uint64_t room = 0;
  if (before / kRoomCheckBytes == m_written / kRoomCheckBytes || hasRoom(0, room)) return Outcome::success();
  return withoutRoom(std::to_string(m_written) + " octets reçus", room);
}

Outcome AnswerFile::write(const char* bytes, size_t count) {
  if (static_cast<int64_t>(count) > capacity() - m_written)
    return tooLong("plus de " + std::to_string(m_capacity) + " octets");
  m_written += static_cast<int64_t>(count);
  if (std::fwrite(bytes, 1, count, m_file.get()) != count || std::ferror(m_file.get())) return writeFailed(errno);
  if (m_observer) m_observer->observe(bytes, count);
  m_holding = m_holding || count > 0;
  if (m_holding && std::chrono::steady_clock::now() >= *flushDue()) {
    const Outcome flushed = flush();
    if (!flushed.ok()) return flushed;
  }
  return roomKept(count);
}

platform::Deadline AnswerFile::flushDue() const {
  if (!m_holding) return std::nullopt;
  return m_flushed + kFlushInterval;
}

Outcome AnswerFile::flush() {
  m_holding = false;
  m_flushed = std::chrono::steady_clock::now();
  if (std::fflush(m_file.get()) != 0) return writeFailed(errno);
  return Outcome::success();
}

Outcome AnswerFile::writeFailed(int errnoValue) const {
  OND_LOG_ERROR_REPORT(kWriteOp, "Erreur ecriture fichier de reception '" + logmsg::escaped(m_path) +
                                     "' : " + platform::errnoText(errnoValue));
  return Outcome::failure(code::kAnswerNotStored);
}

Outcome AnswerFile::close() {
  if (m_overflowed) {
    m_file.reset();
    platform::deleteFile(m_path);
    return Outcome::success();
  }
  // A write that failed gave its failure already: what the buffer still holds is lost with it.
  if (std::ferror(m_file.get())) {
    m_file.reset();
    return Outcome::success();
  }
  // The buffer's last bytes are written here: their failure is a write's failure.
  const Outcome flushed = flush();
  if (!flushed.ok()) {
    m_file.reset();
    return flushed;
  }
  if (closeStdioFile(m_file)) return Outcome::success();
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur fermeture fichier de reception");
  return Outcome::failure(code::kAnswerNotStored);
}

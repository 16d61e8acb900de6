#include "http/AnswerFile.h"

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/ZoneFile.h"

namespace {
// The sink's lines carry the names of the reception steps they were logged by.
constexpr const char* kReceptionOp = "CHttp::Get";
constexpr const char* kWriteOp = "CHttp::writeEntity";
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
      m_buffer.resize(kStreamBuffer);
      std::setvbuf(m_file.get(), m_buffer.data(), _IOFBF, m_buffer.size());
    }
  }
  if (m_file) return Outcome::success();
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur ouverture fichier " + path + " en écriture");
  return Outcome::failure(code::kAnswerNotStored);
}

Outcome AnswerFile::restart() {
  m_file.reset();
  m_written = 0;
  return open(m_path);
}

Outcome AnswerFile::tooLong(const std::string& what) {
  m_tooLong = true;
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur réponse trop longue : " + what);
  return Outcome::failure(code::kAnswerIncomplete);
}

Outcome AnswerFile::refuseAnnounced(int64_t length) {
  return tooLong(std::to_string(length) + " octets annoncés, au plus " + std::to_string(m_capacity));
}

Outcome AnswerFile::write(const char* bytes, size_t count) {
  if (static_cast<int64_t>(count) > m_capacity - m_written)
    return tooLong("plus de " + std::to_string(m_capacity) + " octets");
  m_written += static_cast<int64_t>(count);
  if (std::fwrite(bytes, 1, count, m_file.get()) == count && !std::ferror(m_file.get())) return Outcome::success();
  return writeFailed();
}

Outcome AnswerFile::writeFailed() {
  OND_LOG_ERROR_REPORT(kWriteOp, "Erreur ecriture fichier de reception");
  return Outcome::failure(code::kAnswerNotStored);
}

Outcome AnswerFile::close() {
  if (m_tooLong) {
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
  if (std::fflush(m_file.get()) != 0) {
    m_file.reset();
    return writeFailed();
  }
  if (closeStdioFile(m_file)) return Outcome::success();
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur fermeture fichier de reception");
  return Outcome::failure(code::kAnswerNotStored);
}

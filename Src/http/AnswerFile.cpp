#include "http/AnswerFile.h"

#include "base/Log.h"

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
    m_file = openStdioFile(path, from == Opening::End ? "ab" : "wb");
    if (m_file) {
      m_holding = false;
      m_flushed = std::chrono::steady_clock::now();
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

Outcome AnswerFile::tooLong(const std::string& what) const {
  OND_LOG_ERROR_REPORT(kReceptionOp, "Erreur réponse trop longue : " + what);
  return Outcome::failure(code::kAnswerIncomplete);
}

Outcome AnswerFile::refuseAnnounced(int64_t length) const {
  return tooLong(std::to_string(length) + " octets annoncés, au plus " + std::to_string(m_capacity));
}

Outcome AnswerFile::write(const char* bytes, size_t count) {
  if (static_cast<int64_t>(count) > m_capacity - m_written)
    return tooLong("plus de " + std::to_string(m_capacity) + " octets");
  m_written += static_cast<int64_t>(count);
  if (std::fwrite(bytes, 1, count, m_file.get()) != count || std::ferror(m_file.get())) return writeFailed();
  m_holding = m_holding || count > 0;
  if (m_holding && std::chrono::steady_clock::now() >= *flushDue()) return flush();
  return Outcome::success();
}

platform::Deadline AnswerFile::flushDue() const {
  if (!m_holding) return std::nullopt;
  return m_flushed + kFlushInterval;
}

Outcome AnswerFile::flush() {
  m_holding = false;
  m_flushed = std::chrono::steady_clock::now();
  if (std::fflush(m_file.get()) != 0) return writeFailed();
  return Outcome::success();
}

Outcome AnswerFile::writeFailed() {
  OND_LOG_ERROR_REPORT(kWriteOp, "Erreur ecriture fichier de reception");
  return Outcome::failure(code::kAnswerNotStored);
}

Outcome AnswerFile::close() {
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

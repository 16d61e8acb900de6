/*
 * Surveys a version's file list and works out where an interrupted download resumes. surveyList
 * comes first, with the recorded line as the one wanted; resumeLine then judges its result, and
 * logSkipped reports the lines passed over.
 */
#include "procedures/FileList.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

#include "base/Log.h"
#include "base/StdioFile.h"

namespace ondravel::procedures {

namespace {
constexpr const char* kFileLoop = "CDownloadProc::traiteFichier";
}

ListSurvey surveyList(std::FILE* list, const std::string& wanted) {
  ListSurvey survey;
  Poco::SHA2Engine digest(Poco::SHA2Engine::SHA_256);
  std::string line;
  // Piece 0 is the header: it is hashed but not counted, so i is also the file line's number. An
  // empty list gives a count of 0.
  for (int32_t i = 0; readLinePiece(list, kFileLinePiece, line); ++i) {
    digest.update(line + '\n');
    if (i == 0) continue;  // the header
    survey.lineCount = i;
    if (survey.lineNumber == 0 && line == wanted) survey.lineNumber = i;
  }
  survey.fingerprint = Poco::DigestEngine::digestToHex(digest.digest());
  return survey;
}

// The fingerprint is tested first, because a line number found in another list proves nothing.
// recorded serves only the log.
int32_t resumeLine(const ListSurvey& survey, const std::string& recorded, const std::string& recordedFingerprint) {
  if (recordedFingerprint != survey.fingerprint) {
    OND_LOG_WARN(kFileLoop,
                 "traiteFichier: la liste des fichiers n'est plus celle du téléchargement interrompu, "
                 "la version reprend au premier fichier");
    return 1;
  }
  if (survey.lineNumber == 0) {
    OND_LOG_WARN(kFileLoop, "traiteFichier: le fichier en cours '" + logmsg::escaped(recorded) +
                                "' n'est pas dans la liste, la version reprend au premier fichier");
    return 1;
  }
  return survey.lineNumber;
}

void logSkipped(int32_t lineNumber, int32_t resumeAt) {
  if (lineNumber <= kSkippedLinesLogged)
    OND_LOG_INFO(kFileLoop, "traiteFichier: skipping file " + std::to_string(lineNumber));
  if (lineNumber == resumeAt - 1) {
    OND_LOG_INFO(kFileLoop, "traiteFichier: " + std::to_string(lineNumber) + " fichiers sautés, reprise au fichier " +
                                std::to_string(resumeAt));
  }
}

}  // namespace ondravel::procedures

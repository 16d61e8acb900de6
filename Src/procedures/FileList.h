#pragma once
// The reading of a version's file list (the file-list agent's answer): a header line, then one
// line per file, each read in pieces of at most kFileLinePiece characters. The file loop
// (CDownloadProc::traiteFichier) reads it twice: a survey first, then file by file. Its lines keep
// the operation name "CDownloadProc::traiteFichier".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ondravel::procedures {

/// File-list lines are read in pieces of at most this many characters.
inline constexpr size_t kFileLinePiece = 1023;
/// The lines a resume skips are logged one by one up to this number; one line then gives the count.
inline constexpr int32_t kSkippedLinesLogged = 100;

/// What a first reading of a file list tells: how many files it names, a fingerprint of its whole
/// text (SHA-256 of the header and every line, as the loop reads them, each with a line end), and
/// the number of the first file line equal to a given one (0: none).
struct ListSurvey {
  int32_t lineCount = 0;
  std::string fingerprint;
  int32_t lineNumber = 0;
};

/// Reads the list to its end for its survey, looking for the line wanted.
ListSurvey surveyList(std::FILE* list, const std::string& wanted);
/// The line a resumed download goes on with: the recorded one when the list is the one it was
/// recorded from (recordedFingerprint); otherwise 1, logged: the version starts again from its
/// first file, so that its package never joins parts of two publications and a lost line does not
/// fail the version at every later run.
int32_t resumeLine(const ListSurvey& survey, const std::string& recorded, const std::string& recordedFingerprint);
/// Logs the skip of line lineNumber of a resume at resumeAt: each of the first kSkippedLinesLogged
/// lines, then the count with the last one.
void logSkipped(int32_t lineNumber, int32_t resumeAt);

}  // namespace ondravel::procedures

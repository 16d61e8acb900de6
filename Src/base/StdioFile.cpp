#include "base/StdioFile.h"

bool readLinePiece(std::FILE* file, size_t maxPiece, std::string& line) {
  line.clear();
  int c = EOF;
  bool any = false;
  while (line.size() < maxPiece && (c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

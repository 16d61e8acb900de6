#include "base/StdioFile.h"

bool readLinePiece(std::FILE* file, size_t maxPiece, std::string& line) {
  line.clear();
  int c = EOF;
  bool any = false;
  while (line.size() < maxPiece && (c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      // CR LF is a line end wherever it falls, also when its CR would be a piece's last character.
      const int next = std::fgetc(file);
      if (next == '\n') break;
      if (next != EOF) std::ungetc(next, file);
    }
    line.push_back(static_cast<char>(c));
  }
  return any;
}

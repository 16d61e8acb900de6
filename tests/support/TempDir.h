#pragma once
// A fresh directory below the system's temporary directory, removed with everything in it.
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string sub(const std::string& relative) const { return m_path + "/" + relative; }

 private:
  std::string m_path;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Runs a shell command; its exit status.
int run(const std::string& command);
// The text as one word of a shell command, whatever it holds.
std::string shellQuote(const std::string& text);
// Removes the tree, making read-only parts of it writable first; errors are ignored.
void removeTree(const std::string& path);

}  // namespace testsupport

// CVersionProc::extractListeVersion on any answers: the answers of one discovery, taken one after
// the other as the discovery loop takes them, from the server or from a local list.
//
// Input: the answers, separated by the line "@@@"; the first byte chooses the source (even: the
// server, odd: a local list) and is not part of the first answer. The current version is 5.1.0.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "config/CInterConfiguration.h"
#include "procedures/CVersionProc.h"

namespace {

using fuzzsupport::check;

std::vector<std::string> answersOf(const std::string& text) {
  static const std::string kSeparator = "\n@@@\n";
  std::vector<std::string> answers;
  size_t start = 0;
  for (size_t at; (at = text.find(kSeparator, start)) != std::string::npos; start = at + kSeparator.size())
    answers.push_back(text.substr(start, at - start));
  answers.push_back(text.substr(start));
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool local = (data[0] & 1) != 0;
  const std::vector<std::string> answers = answersOf(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  CInterConfiguration* config = CInterConfiguration::getInstance();
  config->setPathUpdateLocal(local ? fuzzsupport::scratch().c_str() : "INTERNET");
  config->setVersion("5.1.0");
  const std::string path = fuzzsupport::scratch() + "/inter0.tmp";

  CVersionProc versions;
  int32_t previousCount = 0;
  for (const std::string& answer : answers) {
    fuzzsupport::writeFile(path, answer);
    const int32_t more = versions.extractListeVersion(path);
    const int32_t count = versions.getNombreVersion();
    check(!fuzzsupport::exists(path), "the answer file stays after its reading");
    check(more == 0 || !local, "a local list asks for a further answer");
    check(count >= 0 && static_cast<size_t>(count) <= CVersionProc::kMaxVersions, "version count out of bounds");
    check(more == 0 || count > previousCount, "an answer that added nothing asks for a further one");
    for (int32_t i = 0; i < count; ++i) check(versions.getInfosVersion(i) != nullptr, "a missing version record");
    previousCount = count;
    if (!more) break;
  }
  versions.removeOldVersions();
  check(versions.getNombreVersion() <= previousCount, "removing old versions added some");
  CInterConfiguration::releaseInstance();
  return 0;
}

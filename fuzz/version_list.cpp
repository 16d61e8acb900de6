// CVersionProc::extractListeVersion on any answers: the answers of one discovery, taken one after
// the other as the discovery loop takes them, from the server or from a local list.
//
// Every listed version keeps a safe name, a package name of its own and a bounded description.
//
// Input: the answers, separated by the line "@@@"; the first byte chooses the source (even: the
// server, odd: a local list) and is not part of the first answer. The current version is 5.1.0.
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "procedures/CVersionProc.h"

namespace {

using fuzzsupport::check;

// What every listed version holds, whatever the answers: a name that can go into the flag file, a
// path and a log line, a package name of its own, a description the host's buffer can hold.
void checkRecords(const CVersionProc& versions) {
  std::set<std::string> fileNames;
  for (int32_t i = 0; i < versions.getNombreVersion(); ++i) {
    const CMajElement* element = versions.getInfosVersion(i);
    check(element != nullptr, "a missing version record");
    for (const char c : element->getName()) {
      const auto byte = static_cast<unsigned char>(c);
      check(byte >= 0x20 && byte != 0x7F && c != '|' && c != '/' && c != '\\',
            "a listed name holds a forbidden character");
    }
    check(fileNames.insert(element->getFileName()).second, "two listed versions share a package name");
    check(element->getInfo().size() < CMajElement::kTextCapacity, "a description beyond the host's buffer");
  }
}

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

  ondravel::procedures::Settings settings;
  settings.internet = !local;
  settings.localDirectory = local ? fuzzsupport::scratch() + "/" : std::string();
  settings.version = "5.1.0";
  const std::string path = fuzzsupport::scratch() + "/inter0.tmp";

  CVersionProc versions;
  int32_t previousCount = 0;
  for (const std::string& answer : answers) {
    fuzzsupport::writeFile(path, answer);
    const bool more = versions.extractListeVersion(path, settings.internet);
    const int32_t count = versions.getNombreVersion();
    check(!fuzzsupport::exists(path), "the answer file stays after its reading");
    check(!more || !local, "a local list asks for a further answer");
    check(count >= 0 && static_cast<size_t>(count) <= CVersionProc::kMaxVersions, "version count out of bounds");
    check(!more || count > previousCount, "an answer that added nothing asks for a further one");
    checkRecords(versions);
    previousCount = count;
    if (!more) break;
  }
  versions.removeOldVersions(settings);
  check(versions.getNombreVersion() <= previousCount, "removing old versions added some");
  checkRecords(versions);
  return 0;
}

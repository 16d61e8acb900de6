// releaseindex::readIndex and splitIndexAnswer on any text: an index that reads is within every
// bound of its syntax, reads the same twice, and finds each of its versions at its own place; an
// answer cut into index and signature is the whole answer, the index ending at its first end line.
#include <string>

#include "FuzzSupport.h"
#include "releaseindex/IndexAnswer.h"
#include "releaseindex/ReleaseIndex.h"

using fuzzsupport::check;

namespace {
void checkIndex(const std::string& text, const releaseindex::ReleaseIndex& index) {
  check(text.size() <= releaseindex::kMaxIndex, "an index longer than the bound was read");
  check(text.rfind("ondravel-index 1\n", 0) == 0, "an index without its first line was read");
  check(text.size() >= 5 && text.compare(text.size() - 5, 5, "\nend\n") == 0, "an index without its end was read");
  check(text.find("\nend\n") == text.size() - 5, "an index goes on after its end line");
  check(index.serial >= 1 && index.serial <= 999999999999999999u, "a serial out of its range");
  check(!index.application.empty() && index.application.size() <= 255, "an application name out of its bounds");
  check(index.positions.size() == index.versions.size(), "two versions share a name");
  for (size_t i = 0; i < index.versions.size(); ++i)
    check(index.position(index.versions[i].name) == i, "a version is not found at its place");
  const releaseindex::IndexReading again = releaseindex::readIndex(text);
  check(again.index && again.index->digest == index.digest && again.index->versions.size() == index.versions.size(),
        "the same text reads twice differently");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const releaseindex::IndexReading reading = releaseindex::readIndex(text);
  check(reading.index.has_value() == reading.refusal.empty(), "an index both read and refused, or neither");
  if (reading.index) checkIndex(text, *reading.index);
  const auto answer = releaseindex::splitIndexAnswer(text);
  if (answer) {
    check(answer->index + answer->signature == text, "the cut lost or added bytes");
    check(answer->index.find("\nend\n") == answer->index.size() - 5, "the index does not end at the first end line");
  } else {
    check(text.find("\nend\n") == std::string::npos, "an answer with an end line was not cut");
  }
  return 0;
}

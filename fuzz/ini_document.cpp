// CFichierIni on any file: load, getString, writeString, then the document saved and loaded again.
//
// Input: the file text first; from the end backwards: the capacity of the read, which of key and
// value are null, then the section, key and value texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "config/CFichierIni.h"

namespace {

using fuzzsupport::check;

// Texts the file format can hold on one line and that read back as they were written.
bool plainName(const std::string& text) {
  static const std::string kSpecial("\r\n=[];\0", 7);
  return !text.empty() && text.find_first_of(kSpecial) == std::string::npos && text.front() != ' ' &&
         text.front() != '\t' && text.back() != ' ' && text.back() != '\t';
}
bool plainValue(const std::string& text) {
  static const std::string kSpecial("\r\n\0", 3);
  return text.find_first_of(kSpecial) == std::string::npos &&
         (text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t'));
}

// Lines are read in pieces of 4095 bytes: a line of exactly that length (or a multiple) gains a
// blank line at each save and load, as the format's reader has always done.
bool hasLongLine(const std::string& text) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    if (end - start >= 4095) return true;
  return text.size() - start >= 4095;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const size_t capacity = input.ConsumeIntegralInRange<size_t>(0, 300);
  const bool nullKey = input.ConsumeIntegralInRange<int>(0, 7) == 0;
  const bool nullValue = input.ConsumeIntegralInRange<int>(0, 7) == 0;
  const std::string section = input.ConsumeRandomLengthString(32);
  const std::string key = input.ConsumeRandomLengthString(32);
  const std::string value = input.ConsumeRandomLengthString(64);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::string path = fuzzsupport::scratch() + "/document.ini";
  fuzzsupport::writeFile(path, text);
  CFichierIni document;
  check(document.load(path), "an existing file does not load");

  std::string read = "unchanged";
  const size_t count = document.getString(section, key, "default", read, capacity);
  check(capacity >= 2 || count == 0, "getString writes into a capacity below 2");
  check(capacity < 2 || (count == read.size() && count <= capacity - 1), "getString overruns its capacity");

  // Saving what was loaded, then loading and saving that again, changes nothing more.
  check(document.save(), "the document cannot be saved");
  const std::string once = fuzzsupport::readFile(path);
  CFichierIni reloaded;
  check(reloaded.load(path) && reloaded.save(), "a saved document cannot be loaded and saved");
  check(hasLongLine(once) || fuzzsupport::readFile(path) == once,
        "a saved document changes when it is loaded and saved again");

  document.writeString(section, nullKey ? nullptr : key.c_str(), nullValue ? nullptr : value.c_str());
  if (!nullKey && !nullValue && plainName(section) && plainName(key) && plainValue(value)) {
    std::string inMemory, fromFile;
    document.getString(section, key, nullptr, inMemory, 4096);
    CFichierIni written;
    check(written.load(path), "the written document does not load");
    written.getString(section, key, nullptr, fromFile, 4096);
    const bool quoted = !value.empty() && (value.front() == '\'' || value.front() == '"');
    check(quoted || inMemory == value, "a written key reads back as '" + inMemory + "'");
    check(inMemory == fromFile,
          "a written key reads back differently from the file: '" + inMemory + "' / '" + fromFile + "'");
  }
  return 0;
}

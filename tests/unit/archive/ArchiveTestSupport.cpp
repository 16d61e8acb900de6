/*
 * Makes archives for tests and reads directory trees back in a comparable form. Archives of an
 * existing tree come from the zip command, those with chosen names and modes from Python's
 * zipfile, and RAR 4 archives are assembled here from blocks, each prefixed with its checksum.
 * listTree turns a tree into a map, and ProgressProbe samples an element's progress whenever a
 * certain log message passes.
 */
#include "ArchiveTestSupport.h"

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/spi/loggingevent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/CMajElement.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace archivetest {

// zip runs inside the source directory so that entry names are relative to it; a relative zipPath
// is resolved there too. An archive already at zipPath is added to, not replaced.
void zipTree(const std::string& sourceDirectory, const std::string& zipPath) {
  const std::string command = "cd " + shellQuote(sourceDirectory) + " && zip -q -r " + shellQuote(zipPath) + " .";
  if (testsupport::run(command) != 0) throw std::runtime_error("zip failed: " + command);
}

void writeZip(const std::string& zipPath, const std::vector<ZipEntry>& entries) {
  // The entries travel to Python as hexadecimal, so that any byte of a name survives the shell.
  std::string list;
  auto hex = [](const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that bytes above 0x7F do not give a negative index.
    for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    return out;
  };
  // An entry "a" holding "hi" with mode 0100644 becomes 61:6869:33188. Mode 0 leaves the
  // attributes to zipfile. All content travels on the command line, so entries must stay small.
  for (const ZipEntry& entry : entries)
    list += hex(entry.name) + ":" + hex(entry.data) + ":" + std::to_string(entry.mode) + " ";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for triple in sys.argv[2:]:\n"
      "        name, data, mode = triple.split(':')\n"
      "        info = zipfile.ZipInfo(bytes.fromhex(name).decode('utf-8', 'surrogateescape'))\n"
      "        info.compress_type = zipfile.ZIP_DEFLATED\n"
      "        if int(mode):\n"
      "            info.create_system = 3\n"
      "            info.external_attr = int(mode) << 16\n"
      "        z.writestr(info, bytes.fromhex(data))\n";
  const std::string command = "python3 -c " + shellQuote(script) + " " + shellQuote(zipPath) + " " + list;
  if (testsupport::run(command) != 0) throw std::runtime_error("python zipfile failed");
}

namespace {

// Least significant byte first: value 0x1234 in 2 bytes appends 34 12. Higher bytes that do not
// fit are dropped silently.
void putLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A RAR 4 block: its CRC is the low half of the CRC-32 of everything after the CRC field.
std::string block(const std::string& afterCrc) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(afterCrc.data()), static_cast<uInt>(afterCrc.size()));
  std::string out;
  putLe(out, crc & 0xFFFF, 2);
  return out + afterCrc;
}

}  // namespace

void writeRar4(const std::string& rarPath, const std::vector<RarEntry>& entries) {
  constexpr uint16_t kLongBlock = 0x8000;
  constexpr uint16_t kDirectoryFlags = 0x00E0;
  // The explicit length keeps the final zero byte, at which a plain C string would end.
  std::string archive("Rar!\x1a\x07\x00", 7);
  std::string mainHeader;
  putLe(mainHeader, 0x73, 1);
  putLe(mainHeader, 0, 2);
  // Header size, counting the CRC that block() prepends: 2 + 1 + 2 + 2 + 6 = 13.
  putLe(mainHeader, 13, 2);
  putLe(mainHeader, 0, 6);
  archive += block(mainHeader);
  for (const RarEntry& entry : entries) {
    const bool isDirectory = S_ISDIR(entry.mode);
    std::string header;
    putLe(header, 0x74, 1);
    putLe(header, kLongBlock | (isDirectory ? kDirectoryFlags : 0), 2);
    // The fixed fields take 32 bytes: 7 up to and including this size, then 25 up to the name. A
    // 5-byte name gives 37; adding a field means changing the 32.
    putLe(header, 32 + entry.name.size(), 2);
    putLe(header, entry.data.size(), 4);  // packed size
    putLe(header, entry.data.size(), 4);  // unpacked size
    putLe(header, 3, 1);                  // host system: Unix
    putLe(header, crc32(0L, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())),
          4);
    putLe(header, 0x4B7A0000, 4);  // a DOS date and time in 2017
    putLe(header, 29, 1);          // version needed: 2.9
    putLe(header, 0x30, 1);        // method: stored
    putLe(header, entry.name.size(), 2);
    putLe(header, entry.mode, 4);
    header += entry.name;
    // The data follows the block outside its header checksum; its own CRC-32 is already in the
    // header.
    archive += block(header) + entry.data;
  }
  std::string end;
  putLe(end, 0x7B, 1);
  putLe(end, 0x4000, 2);
  // This block has no body, so its size is just CRC, type, flags and size: 2 + 1 + 2 + 2 = 7.
  putLe(end, 7, 2);
  archive += block(end);
  testsupport::writeFile(rarPath, archive);
}

// Links to directories are listed but not entered, the iterator's default. A missing root throws.
std::map<std::string, std::string> listTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexical: fs::relative would resolve a link to the file it names.
    const std::string relative = it->path().lexically_relative(root).string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[relative] = "l:" + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      tree[relative] = "d";
    } else {
      // Only the owner's execute bit enters the result; other permission differences do not show.
      const bool executable = (fileMode(it->path().string()) & S_IXUSR) != 0;
      tree[relative] = std::string(executable ? "f+x:" : "f:") + testsupport::readFile(it->path().string());
    }
  }
  return tree;
}

// The iteration order is unspecified, so a caller comparing whole lists must sort them first.
std::vector<std::string> directoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  return names;
}

// The progress is read while the matching event is being handled, so `seen` holds one value per
// match, in the order the events arrive.
void ProgressProbe::append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) {
  std::string message;
  log4cxx::helpers::Transcoder::encode(event->getMessage(), message);
  if (message.find("<-- CTraitementFichier::extractZIP_currentfile") != std::string::npos)
    seen.push_back(m_element.getProgress());
}

UnpackSettings zipTestSettings() {
  UnpackSettings settings;
  const char* threads = std::getenv("ONDRAVEL_TEST_UNPACK_THREADS");
  // atoi gives 0 for text that is not a number; an unset variable keeps the default.
  if (threads) settings.unpackThreads = std::atoi(threads);
  return settings;
}

// Returns the whole st_mode with its file type bits, of a link itself rather than its target; 0
// means lstat failed.
uint32_t fileMode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace archivetest

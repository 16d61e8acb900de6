// The bounds of a 7z package read from what the engine reports before it extracts: the
// dictionary its coders declare (the decoder allocates it whole) and the unpacked size of its
// items. The large dictionary is written into a small archive's header, never used.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/sevenzip/SevenZipUnpacker.h"
#include "support/Crc32.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::run;

namespace {

const char kEngine[] = "/usr/lib/p7zip/7z.so";

uint64_t littleEndianAt(const std::string& bytes, size_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void putLittleEndianAt(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Sets the dictionary of the one LZMA coder of a 7z archive whose header is not compressed, and
// the two header checksums that cover it. False when the archive has no such coder.
bool declareDictionary(const std::string& path, uint32_t dictionary) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kStartHeaderSize = 32;
  if (bytes.size() < kStartHeaderSize) return false;
  const size_t header = kStartHeaderSize + littleEndianAt(bytes, 12, 8);
  const size_t headerSize = littleEndianAt(bytes, 20, 8);
  // The coder: id 03 01 01 (LZMA), 5 bytes of properties, the first one 0x5D (lc 3, lp 0, pb 2).
  const size_t coder = bytes.find(std::string("\x03\x01\x01\x05\x5d", 5), header);
  if (coder == std::string::npos || header + headerSize > bytes.size()) return false;
  putLittleEndianAt(bytes, coder + 5, dictionary);
  putLittleEndianAt(bytes, 28, testsupport::crc32Of(bytes.substr(header, headerSize)));
  putLittleEndianAt(bytes, 8, testsupport::crc32Of(bytes.substr(12, 20)));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

class SevenZipBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(kEngine)) GTEST_SKIP() << "the 7-Zip engine " << kEngine << " is not installed";
    fs::create_directories(source);
    fs::create_directories(destination);
  }

  std::string pack(const std::string& name, const std::string& content, const std::string& options) {
    std::ofstream(source + "/item.bin", std::ios::binary) << content;
    const std::string archive = temp.sub(name);
    EXPECT_EQ(run("cd '" + source + "' && 7z a -bd -y " + options + " '" + archive + "' . > /dev/null 2>&1"), 0);
    return archive;
  }
  // Mode "7z", the engine found by its search, held to limits.
  bool unpack(const std::string& archive, const unpackbounds::Limits& limits = unpackbounds::Limits()) {
    UnpackSettings settings;
    settings.mode = "7z";
    settings.limits = limits;
    ::testing::internal::CaptureStdout();
    const bool result = SevenZipUnpacker(nullptr, settings).un7z(archive, destination);
    ::testing::internal::GetCapturedStdout();
    return result;
  }
  bool destinationEmpty() const { return fs::is_empty(destination); }

  testsupport::TempDir temp;
  testsupport::LogCapture log;
  const std::string source = temp.sub("source");
  const std::string destination = temp.sub("destination");
};

struct DictionaryCase {
  const char* name;
  uint32_t dictionary;
  int64_t limitMb;  // 0: the default
  bool unpacked;
  const char* logText;  // the refusal, empty when admitted
};

void PrintTo(const DictionaryCase& c, std::ostream* out) { *out << c.name; }

class SevenZipDictionary : public SevenZipBounds, public ::testing::WithParamInterface<DictionaryCase> {};

TEST_P(SevenZipDictionary, ADictionaryAboveTheSettingIsRefusedBeforeAnythingIsWritten) {
  const DictionaryCase& c = GetParam();
  const std::string archive = pack("package.7z", std::string(3000, 'x'), "-m0=LZMA -mhc=off");
  ASSERT_TRUE(declareDictionary(archive, c.dictionary));
  unpackbounds::Limits limits;
  if (c.limitMb) limits.sevenZipMaxDictionaryMb = c.limitMb;
  EXPECT_EQ(unpack(archive, limits), c.unpacked);
  if (*c.logText) {
    EXPECT_TRUE(destinationEmpty()) << "nothing is written";
    EXPECT_EQ(log.count("Décompression refusée"), 1u);
    EXPECT_TRUE(log.contains(c.logText, "ERROR"));
  } else {
    EXPECT_EQ(testsupport::readFile(destination + "/item.bin"), std::string(3000, 'x'));
    EXPECT_FALSE(log.contains("Décompression refusée"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SevenZipDictionary,
    ::testing::Values(DictionaryCase{"HalfAGibibyteByDefault", 512u << 20, 0, false,
                                     "dictionnaire de 536870912 octets ('LZMA:29'), au-delà de [Config] "
                                     "SEVENZIP_MAX_DICTIONARY_MB = 256 Mo"},
                      DictionaryCase{"TwoMebibytesAboveOne", 2u << 20, 1, false,
                                     "dictionnaire de 2097152 octets ('LZMA:21'), au-delà de [Config] "
                                     "SEVENZIP_MAX_DICTIONARY_MB = 1 Mo"},
                      DictionaryCase{"TwoMebibytesAtTwo", 2u << 20, 2, true, ""},
                      DictionaryCase{"NotAPowerOfTwo", 3u << 20, 2, false,
                                     "dictionnaire de 3145728 octets ('LZMA:3m')"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SevenZipBounds, MaxUnpackedMbBoundsTheSizeTheItemsDeclare) {
  const std::string archive = pack("zeros.7z", std::string(2u << 20, '\0'), "");
  unpackbounds::Limits limits;
  limits.maxUnpackedMb = 1;
  EXPECT_FALSE(unpack(archive, limits));
  EXPECT_TRUE(destinationEmpty());
  EXPECT_TRUE(
      log.contains("taille décompressée déclarée 2097152 octets, au-delà de [Config] MAX_UNPACKED_MB = 1 Mo", "ERROR"));
  limits.maxUnpackedMb = 2;
  EXPECT_TRUE(unpack(archive, limits));
  EXPECT_EQ(fs::file_size(destination + "/item.bin"), 2u << 20);
}

}  // namespace

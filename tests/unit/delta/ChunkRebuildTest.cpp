// Rebuilds of real zchunk files made by Debian's zck tool, the ranges read from the published file
// itself as a local source reads them.
#include "delta/ChunkRebuild.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>

#include "support/TempDir.h"

namespace {

using namespace testsupport;
using ondravel::delta::ByteRange;
using ondravel::delta::ZchunkForm;

// Bytes that no compressor shrinks, the same for a seed.
std::string noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The zchunk file of the bytes, made by the publisher's tool, and what an index says of it.
ZchunkForm zchunkOf(const TempDir& dir, const std::string& name, const std::string& bytes) {
  writeFile(dir.sub(name), bytes);
  EXPECT_EQ(run("zck -o " + shellQuote(dir.sub(name + ".zck")) + " " + shellQuote(dir.sub(name)) + " > /dev/null"), 0);
  EXPECT_EQ(run("zck_read_header " + shellQuote(dir.sub(name + ".zck")) + " > " + shellQuote(dir.sub(name + ".hdr"))),
            0);
  const std::string said = readFile(dir.sub(name + ".hdr"));
  std::smatch size, digest;
  EXPECT_TRUE(std::regex_search(said, size, std::regex("Header size: (\\d+)")));
  EXPECT_TRUE(std::regex_search(said, digest, std::regex("Header checksum: ([0-9a-f]{64})")));
  const std::string zck = readFile(dir.sub(name + ".zck"));
  return {name + ".zck", zck.size(), std::stoull(size[1]), digest[1]};
}

// Reads the ranges from the served file, counting the requests and the bytes.
struct FileFetch {
  std::string served;
  uint32_t requests = 0;
  uint64_t bytes = 0;
  size_t mostRanges = 0;

  bool operator()(const std::vector<ByteRange>& ranges, const ondravel::delta::RangeWriter& write, std::string& why) {
    ++requests;
    mostRanges = std::max(mostRanges, ranges.size());
    const std::string file = readFile(served);
    for (const ByteRange& range : ranges) {
      if (range.last >= file.size()) return why = "au-delà du fichier", false;
      bytes += range.size();
      if (!write(range.first, file.data() + range.first, range.size())) return why = "écriture", false;
    }
    return true;
  }
};

class ChunkRebuild : public ::testing::Test {
 protected:
  ondravel::delta::Rebuild rebuild(const ZchunkForm& form, FileFetch& fetch, const std::string& source) {
    return ondravel::delta::rebuildPackage(
        form, source, dir.sub("target.zck"), dir.sub("package"),
        [&fetch](const auto& ranges, const auto& write, std::string& why) { return fetch(ranges, write, why); });
  }
  TempDir dir;
};

TEST_F(ChunkRebuild, AOnePercentChangeFetchesFewChunks) {
  std::string old = noise(8 << 20, 1);
  std::string next = old;
  // 1% of the package changed, in two places (two changed files of a package).
  for (size_t place = 0; place < 2; ++place) {
    const std::string changed = noise(next.size() / 200, static_cast<uint32_t>(100 + place));
    next.replace(place * (next.size() / 2) + 4096, changed.size(), changed);
  }
  zchunkOf(dir, "old", old);
  const ZchunkForm form = zchunkOf(dir, "new", next);
  FileFetch fetch{dir.sub("new.zck")};
  const auto done = rebuild(form, fetch, dir.sub("old.zck"));
  ASSERT_TRUE(done.done) << done.why;
  EXPECT_TRUE(readFile(dir.sub("package")) == next);
  EXPECT_LE(fetch.bytes, next.size() / 20);
  EXPECT_EQ(fetch.bytes, done.fetched);
  EXPECT_EQ(fetch.requests, done.requests);
  EXPECT_LE(fetch.mostRanges, ondravel::delta::kMaxRangesPerRequest);
  EXPECT_GT(done.reused, 0u);
}

TEST_F(ChunkRebuild, WithoutASourceEveryChunkIsFetched) {
  const std::string bytes = noise(1 << 20, 2);
  const ZchunkForm form = zchunkOf(dir, "new", bytes);
  FileFetch fetch{dir.sub("new.zck")};
  const auto done = rebuild(form, fetch, dir.sub("absent.zck"));
  ASSERT_TRUE(done.done) << done.why;
  EXPECT_TRUE(readFile(dir.sub("package")) == bytes);
  EXPECT_GE(fetch.bytes, form.size - 1024);
  EXPECT_EQ(done.reused, 0u);
}

TEST_F(ChunkRebuild, AStoppedRebuildKeepsItsChunksForTheNext) {
  const std::string bytes = noise(2 << 20, 3);
  const ZchunkForm form = zchunkOf(dir, "new", bytes);
  FileFetch fetch{dir.sub("new.zck")};
  // The first rebuild stops in the middle of its chunks: the header came, then half of the rest.
  bool headerCame = false;
  const auto stopped = ondravel::delta::rebuildPackage(
      form, "", dir.sub("target.zck"), dir.sub("package"),
      [&](const std::vector<ByteRange>& ranges, const auto& write, std::string& why) {
        if (!headerCame) return headerCame = true, fetch(ranges, write, why);
        const ByteRange half{ranges.front().first, ranges.front().first + ranges.front().size() / 2};
        fetch({half}, write, why);
        return why = "arrêt demandé", false;
      });
  ASSERT_FALSE(stopped.done);
  EXPECT_EQ(stopped.why, "arrêt demandé");
  FileFetch rest{dir.sub("new.zck")};
  const auto done = rebuild(form, rest, "");
  ASSERT_TRUE(done.done) << done.why;
  EXPECT_TRUE(readFile(dir.sub("package")) == bytes);
  // The second fetched its header again, and only the chunks the first did not fetch whole.
  EXPECT_LT(rest.bytes, form.size * 3 / 4);
}

TEST_F(ChunkRebuild, WhatDiffersFromTheIndexOrTheHeaderFails) {
  const std::string bytes = noise(1 << 20, 4);
  const ZchunkForm form = zchunkOf(dir, "new", bytes);
  struct Row {
    const char* what;
    ZchunkForm form;
    std::string why;
  };
  ZchunkForm otherDigest = form;
  otherDigest.headerDigest[0] = otherDigest.headerDigest[0] == '0' ? '1' : '0';
  ZchunkForm otherSize = form;
  otherSize.headerSize += 1;
  const Row rows[] = {{"header digest", otherDigest, "en-tête zchunk différent de l'index"},
                      {"header size", otherSize, "en-tête zchunk différent de l'index"}};
  for (const Row& row : rows) {
    FileFetch fetch{dir.sub("new.zck")};
    const auto done = rebuild(row.form, fetch, "");
    EXPECT_FALSE(done.done) << row.what;
    EXPECT_EQ(done.why.rfind(row.why, 0), 0u) << row.what << ": " << done.why;
  }
  // A chunk changed on the server: its digest no longer holds.
  std::string served = readFile(dir.sub("new.zck"));
  served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 1);
  writeFile(dir.sub("changed.zck"), served);
  FileFetch changed{dir.sub("changed.zck")};
  const auto done = rebuild(form, changed, "");
  EXPECT_FALSE(done.done);
  EXPECT_EQ(done.why, "bloc zchunk invalide après téléchargement");
}

}  // namespace

// The hashes of a package computed as its parts arrive: the same as those of the files once the
// parts are in, whether a part was written again or the package's start read from an earlier run.
#include "procedures/ReceivedHashes.h"

#include <gtest/gtest.h>

#include <string>

#include "releaseindex/IndexChecks.h"
#include "signature/Blake2b.h"
#include "support/TempDir.h"

namespace {

using ondravel::procedures::ReceivedHashes;
using testsupport::TempDir;

// Hashes the whole text in one update, as the reference for a hash built up piece by piece.
signature::Blake2bDigest blake2b(const std::string& bytes) {
  signature::Blake2b hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish();
}

void observe(ReceivedHashes& hashes, const std::string& bytes) { hashes.observe(bytes.data(), bytes.size()); }

TEST(ReceivedHashes, GiveEachPartsMeasureAndThePackagesHashes) {
  ReceivedHashes hashes(true, true);
  ASSERT_TRUE(hashes.usable());
  hashes.beginPart();
  observe(hashes, "first ");
  observe(hashes, "part, ");
  // Reading the part's measure covers both pieces observed since beginPart, 6 + 6 = 12 bytes.
  EXPECT_EQ(hashes.part(), releaseindex::measureBytes("first part, "));
  EXPECT_EQ(hashes.observed(), 12);
  // A new part sets the observed count and the part's measure back to nothing, while the package's
  // hashes go on from the 12 bytes already taken.
  hashes.beginPart();
  EXPECT_EQ(hashes.observed(), 0);
  observe(hashes, "second part");
  EXPECT_EQ(hashes.part(), releaseindex::measureBytes("second part"));
  EXPECT_EQ(hashes.package(), releaseindex::measureBytes("first part, second part"));
  EXPECT_EQ(hashes.packageHash(), blake2b("first part, second part"));
}

TEST(ReceivedHashes, APartWrittenAgainLeavesThePackageWhereThePartBegan) {
  ReceivedHashes hashes(true, true);
  hashes.beginPart();
  observe(hashes, "one|");
  hashes.beginPart();
  observe(hashes, "bytes of a refused answer");
  // Drops the refused bytes from the part and from the package alike, going back to the state at
  // the last beginPart. The package therefore still holds "one|" and ends as "one|two".
  hashes.restart();
  EXPECT_EQ(hashes.observed(), 0);
  observe(hashes, "two");
  EXPECT_EQ(hashes.part(), releaseindex::measureBytes("two"));
  EXPECT_EQ(hashes.package(), releaseindex::measureBytes("one|two"));
  EXPECT_EQ(hashes.packageHash(), blake2b("one|two"));
}

TEST(ReceivedHashes, StartFromThePackageAnEarlierRunJoined) {
  TempDir dir;
  const std::string joined(700000, 'j');
  testsupport::writeFile(dir.sub("package.zip"), joined);
  ReceivedHashes hashes(true, true);
  // Comes before the first beginPart: the bytes of the joined file go into the package's hashes,
  // and the parts observed afterwards follow them.
  hashes.startFrom(dir.sub("package.zip"));
  ASSERT_TRUE(hashes.usable());
  hashes.beginPart();
  observe(hashes, "last");
  EXPECT_EQ(hashes.package(), releaseindex::measureBytes(joined + "last"));
  EXPECT_EQ(hashes.packageHash(), blake2b(joined + "last"));

  // A package start that cannot be read would make the package's hashes wrong, so the object
  // reports itself unusable instead.
  ReceivedHashes unread(true, true);
  unread.startFrom(dir.sub("absent.zip"));
  EXPECT_FALSE(unread.usable());
}

// Many blocks, more than the hashing thread holds waiting, with a part written again in its middle:
// the hashes are those of the bytes the files hold.
TEST(ReceivedHashes, KeepUpWithManyBlocksAndARestartAmongThem) {
  std::string first(ReceivedHashes::kBlock * 3 + 12345, 'a');
  // Changing a byte every 997 positions makes the blocks differ from one another, so a block lost,
  // repeated or out of order changes the digest.
  for (size_t i = 0; i < first.size(); i += 997) first[i] = static_cast<char>('b' + i % 20);
  // Two blocks more than kQueued, so the producer can get ahead of the hashing, and one byte over,
  // so the last block is a partial one.
  const std::string second(ReceivedHashes::kBlock * (ReceivedHashes::kQueued + 2) + 1, 's');
  ReceivedHashes hashes(true, true);
  hashes.beginPart();
  // The pieces are of 65536 bytes and the total is no multiple of that; substr shortens the last
  // piece to what remains.
  for (size_t at = 0; at < first.size(); at += 65536) observe(hashes, first.substr(at, 65536));
  // Asking for the first part's measure must take in the blocks still waiting and must not disturb
  // the package's hashes, which go on with the second part.
  EXPECT_EQ(hashes.part(), releaseindex::measureBytes(first));
  hashes.beginPart();
  // Two whole blocks and 7 bytes: some of this may already be hashed when the restart comes, and
  // the rest is still waiting. Both must be undone.
  observe(hashes, std::string(ReceivedHashes::kBlock * 2 + 7, 'x'));
  hashes.restart();
  for (size_t at = 0; at < second.size(); at += 65536) observe(hashes, second.substr(at, 65536));
  EXPECT_EQ(hashes.observed(), static_cast<int64_t>(second.size()));
  EXPECT_EQ(hashes.part(), releaseindex::measureBytes(second));
  EXPECT_EQ(hashes.package(), releaseindex::measureBytes(first + second));
  EXPECT_EQ(hashes.packageHash(), blake2b(first + second));
}

TEST(ReceivedHashes, AreUsableOnlyWhenSomethingIsChecked) {
  // With neither kind of check asked for there is nothing to compute; either flag alone is enough.
  EXPECT_FALSE(ReceivedHashes(false, false).usable());
  EXPECT_TRUE(ReceivedHashes(true, false).usable());
  EXPECT_TRUE(ReceivedHashes(false, true).usable());
}

}  // namespace

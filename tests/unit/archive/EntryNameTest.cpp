/*
 * Checks the entryname functions against tables of inputs and expected results: the kind a Unix
 * mode gives, the entries that are admitted and the link targets that stay inside the tree. The
 * last test uses real files, since writtenLinkTarget takes a path and reads the target from there.
 * Rows are checked with EXPECT, so one wrong row does not hide the others.
 */
#include "archive/EntryName.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "support/TempDir.h"

using entryname::EntryKind;

namespace {

// Modes without type bits, such as 0 and 0644, count as files, and the set-user-ID bit in 04755
// does not change the kind.
TEST(EntryNameTest, UnixModesGiveTheirKinds) {
  const struct {
    uint32_t mode;
    EntryKind kind;
  } cases[] = {
      {0, EntryKind::kFile},
      {0644, EntryKind::kFile},
      {S_IFREG | 04755, EntryKind::kFile},
      {S_IFDIR | 0755, EntryKind::kDirectory},
      {S_IFLNK | 0777, EntryKind::kSymbolicLink},
      {S_IFCHR | 0666, EntryKind::kOther},
      {S_IFBLK | 0660, EntryKind::kOther},
      {S_IFIFO | 0644, EntryKind::kOther},
      {S_IFSOCK | 0755, EntryKind::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(entryname::kindOfUnixMode(c.mode), c.kind) << std::oct << c.mode;
}

// A parent element refuses a name at its start or further in, while kOther is refused even with a
// harmless name.
TEST(EntryNameTest, OnlyFilesDirectoriesAndLinksWithoutParentElementsAreAdmitted) {
  const struct {
    EntryKind kind;
    const char* name;
    bool admitted;
  } cases[] = {
      {EntryKind::kFile, "a/b.txt", true},     {EntryKind::kDirectory, "a/b/", true},
      {EntryKind::kSymbolicLink, "a/l", true}, {EntryKind::kOther, "dev/null", false},
      {EntryKind::kFile, "a/../../x", false},  {EntryKind::kSymbolicLink, "../l", false},
      {EntryKind::kDirectory, "..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(entryname::admitted(c.kind, c.name), c.admitted) << c.name;
}

struct LinkCase {
  const char* link;
  const char* target;
  bool inside;
};
// GoogleTest prints parameters with this operator; without it a failure would show the struct's
// raw bytes.
std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.link << " -> " << c.target; }

class LinkTargetTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTargetTest, StaysInsideTheTreeOrIsRefused) {
  EXPECT_EQ(entryname::linkStaysInside(GetParam().link, GetParam().target), GetParam().inside);
}

// Targets count from the link's directory: for a/b/l, "../../f.txt" climbs two levels to the root
// and is accepted, while for a/l "../../x" climbs one too many. Empty and "." elements add no
// depth, so "./l" may climb no further than "l".
INSTANTIATE_TEST_SUITE_P(Cases, LinkTargetTest,
                         ::testing::Values(LinkCase{"l", "f.txt", true}, LinkCase{"a/l", "../f.txt", true},
                                           LinkCase{"a/b/l", "../../f.txt", true}, LinkCase{"a/l", "..", true},
                                           LinkCase{"a/l", "sub/./f.txt", true}, LinkCase{"./a/l", "./../f.txt", true},
                                           LinkCase{"a//l", "..//f", true},
                                           LinkCase{"app/shadow", "/etc/shadow", false},
                                           LinkCase{"a/l", "../../x", false}, LinkCase{"l", "..", false},
                                           LinkCase{"./l", "../x", false}, LinkCase{"a/./l", "./../../x", false},
                                           LinkCase{"l", "", false},
                                           // A ".." after a name could climb out of what another link points to.
                                           LinkCase{"a/b/l", "../l1/../x", false}, LinkCase{"a/l", "sub/..", false}));

TEST(EntryNameTest, LinkTargetIsReadBackFromTheWrittenFile) {
  testsupport::TempDir tmp;
  testsupport::writeFile(tmp.sub("link"), "..\\sub\\f.txt");
  EXPECT_EQ(entryname::writtenLinkTarget(tmp.sub("link")), "../sub/f.txt");
  // A text of 4096 bytes gives the same empty string as a missing file, and linkStaysInside
  // refuses an empty target.
  testsupport::writeFile(tmp.sub("long"), std::string(4096, 'a'));
  EXPECT_EQ(entryname::writtenLinkTarget(tmp.sub("long")), "");
  EXPECT_EQ(entryname::writtenLinkTarget(tmp.sub("missing")), "");
}

}  // namespace

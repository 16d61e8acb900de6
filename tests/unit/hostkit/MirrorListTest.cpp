// [Communication] MIRRORS read into its base URLs, as the component and the host program read it.
#include "hostkit/MirrorList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ondravel::hostkit::splitMirrors;
using Urls = std::vector<std::string>;

TEST(MirrorList, TheWordsBetweenBlanksInTheirOrder) {
  const struct {
    const char* setting;
    Urls mirrors;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"http://a/u", {"http://a/u"}},
      {"https://b/v http://a/u", {"https://b/v", "http://a/u"}},
      {"  http://a/u\t\thttps://b/v  ", {"http://a/u", "https://b/v"}},
      {"http://a/u http://a/u", {"http://a/u", "http://a/u"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitMirrors(c.setting), c.mirrors) << '"' << c.setting << '"';
}

}  // namespace

/*
 * Feeds lists of receive sizes to a ProcessorShare and compares how often its callback ran with
 * the expected count.
 */
#include "http/ProcessorShare.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int g_yields = 0;
void countYield() { ++g_yields; }

// The processor is given away once per 64 KiB received, whatever the size of each receive.
TEST(ProcessorShare, YieldsOncePerKBytesPerYieldReceived) {
  constexpr size_t kStep = ProcessorShare::kBytesPerYield;
  struct Case {
    const char* what;
    std::vector<size_t> receives;
    int yields;
  };
  // 22 receives of 3000 bytes make 66000, past 65536, while 21 make only 63000; a receive of three
  // steps still yields once.
  const Case cases[] = {
      {"one byte", {1}, 0},
      {"one byte short", {kStep - 1}, 0},
      {"exactly the step", {kStep}, 1},
      {"the step in two receives", {kStep - 1, 1}, 1},
      {"22 receives of 3000 bytes", std::vector<size_t>(22, 3000), 1},
      {"the count starts again after a yield", {kStep, kStep - 1}, 1},
      {"receives larger than the step yield each", {kStep * 3, kStep * 3}, 2},
      {"no receive", {}, 0},
  };
  for (const Case& c : cases) {
    g_yields = 0;
    // A new object for each case, so bytes left uncounted by one case cannot bring on a yield in
    // the next.
    ProcessorShare share(&countYield);
    for (size_t count : c.receives) share.afterReceive(count);
    EXPECT_EQ(g_yields, c.yields) << c.what;
  }
}

}  // namespace

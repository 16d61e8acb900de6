// The host program's progress line at every terminal width: within the width, the figures whole,
// the version's name the first to give way.
#include <gtest/gtest.h>

#include <string>

#include "ProgressLine.h"

namespace {

struct Figures {
  const char* name;
  ProgressFigures figures;
  std::string percent;
  std::string compact;  // the narrowest form
};

// The figures a line shows, in the words of whichever layout it took.
bool showsFigures(const std::string& line, const ProgressFigures& f, const std::string& percent) {
  const std::string version = std::to_string(f.number), total = std::to_string(f.total);
  const std::string done = std::to_string(f.stepsDone), steps = std::to_string(f.stepsTotal);
  const bool words = line.find("version " + version + " of " + total) != std::string::npos &&
                     (f.stepsTotal == 0 ? line.find("starting") != std::string::npos
                                        : line.find(done + " of " + steps + " steps done") != std::string::npos);
  const bool compact = line.rfind(version + "/" + total + " " + done + "/" + steps + " ", 0) == 0;
  return (words || compact) && line.find(percent + "%") != std::string::npos;
}

TEST(ProgressLine, FitsEveryWidthWithoutCuttingTheFigures) {
  const Figures cases[] = {
      {"short name", {2, 3, "1.2", 4, 1, {}}, "25", "2/3 1/4 25%"},
      {"long name", {12, 14, "2024.11-release-candidate-with-a-long-name", 101, 100, {}}, "99", "12/14 100/101 99%"},
      {"done", {3, 3, "2.0", 2, 2, {}}, "100", "3/3 2/2 100%"},
      {"starting", {1, 2, "1.1", 0, 0, {}}, "0", "1/2 0/0 0%"},
  };
  for (const Figures& c : cases) {
    bool sawCompact = false, sawShortenedName = false;
    for (size_t columns = 1; columns <= 160; ++columns) {
      const std::string line = fittedBarLine(c.figures, columns);
      if (line.empty()) {
        // Only when even the compact form would not fit.
        EXPECT_GT(c.compact.size(), columns - 1) << c.name << " at " << columns;
        continue;
      }
      EXPECT_LE(line.size(), columns - 1) << c.name << " at " << columns << ": " << line;
      EXPECT_TRUE(showsFigures(line, c.figures, c.percent)) << c.name << " at " << columns << ": " << line;
      const bool hasName = line.find("(" + c.figures.name + ")") != std::string::npos;
      const bool shortened = line.find("...)") != std::string::npos;
      sawCompact |= line.find(" of ") == std::string::npos;
      sawShortenedName |= shortened;
      // The bar (at least ten characters, its brackets and " 99%") goes only once even the shortest
      // name ("x...") leaves no room for it.
      ProgressFigures shortest = c.figures;
      if (shortest.name.size() > 4) shortest.name = shortest.name.substr(0, 1) + "...";
      if (line.find('[') == std::string::npos) {
        EXPECT_GT(progressText(shortest).size() + 3 + 10 + 5, columns - 1)
            << c.name << " at " << columns << ": " << line;
      }
      if (columns >= 120) {
        EXPECT_TRUE(hasName) << c.name << " at " << columns << ": " << line;
      }
    }
    EXPECT_TRUE(sawCompact) << c.name;
    if (c.figures.name.size() > 10) {
      EXPECT_TRUE(sawShortenedName) << c.name;
    }
  }
}

TEST(ProgressLine, PlainTextSaysStepsDone) {
  EXPECT_EQ(progressText({2, 3, "1.2", 4, 1, {}}), "version 2 of 3 (1.2): 1 of 4 steps done");
  EXPECT_EQ(progressText({1, 3, "1.1", 0, 0, {}}), "version 1 of 3 (1.1): starting");
  EXPECT_EQ(progressText({0, 3, "", 0, 0, {}}), "preparing the run");
}

TEST(ProgressLine, BytesSayWhatIsKnownOfThem) {
  struct Case {
    const char* name;
    ByteFigures bytes;
    const char* text;
  };
  const Case cases[] = {
      {"all known", {12u << 10, 34u << 10, 8192.0, 2.75}, "12.0 KiB of 34.0 KiB, 8.0 KiB/s, 3 s left"},
      {"no rate yet", {500, 3u << 20, std::nullopt, std::nullopt}, "500 B of 3.0 MiB"},
      {"the whole unknown", {1536, 0, 1024.0, std::nullopt}, "1.5 KiB, 1.0 KiB/s"},
      {"minutes left",
       {uint64_t{1} << 30, uint64_t{5} << 30, 1048576.0, 125.0},
       "1.0 GiB of 5.0 GiB, 1.0 MiB/s, 2:05 left"},
      {"hours left", {0, 1u << 20, 10.0, 3723.0}, "0 B of 1.0 MiB, 10 B/s, 1:02:03 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(bytesText(c.bytes), c.text) << c.name;
}

// With bytes, the bar goes by bytes where the bytes fit; narrower, the line is the one without them.
TEST(ProgressLine, TheBarGoesByBytesWhereTheyFit) {
  const ProgressFigures figures{1, 2, "1.1", 2, 0, ByteFigures{10u << 10, 40u << 10, 2048.0, 15.0}};
  const std::string bytes = "10.0 KiB of 40.0 KiB, 2.0 KiB/s, 15 s left";
  ProgressFigures stepsOnly = figures;
  stepsOnly.bytes.reset();
  bool sawBytes = false, sawWithoutName = false;
  for (size_t columns = 1; columns <= 200; ++columns) {
    const std::string line = fittedBarLine(figures, columns);
    EXPECT_LE(line.size(), columns > 0 ? columns - 1 : 0) << columns << ": " << line;
    if (line.find(bytes) == std::string::npos) {
      // Without its bytes, the line is the one of the steps alone.
      EXPECT_EQ(line, fittedBarLine(stepsOnly, columns)) << columns;
      continue;
    }
    sawBytes = true;
    EXPECT_NE(line.find("0 of 2 steps done, " + bytes + " [#"), std::string::npos) << line;
    EXPECT_EQ(line.compare(line.size() - 7, 7, "-]  25%"), 0) << line;
    // No parenthesis but around the name: the bytes never read as one.
    sawWithoutName |= line.find('(') == std::string::npos;
    if (columns >= 120) {
      EXPECT_EQ(line.rfind("version 1 of 2 (1.1): 0 of 2 steps done, ", 0), 0u) << line;
    }
  }
  EXPECT_TRUE(sawBytes);
  EXPECT_TRUE(sawWithoutName);
}

}  // namespace

/*
 * Formats progress figures as text, without output or state of its own. progressText gives the
 * full sentence for plain lines; fittedBarLine tries four layouts from the most to the least
 * detailed and returns the first that fits the width. The name is shortened before the bar or the
 * name itself is given up.
 */
#include "ProgressLine.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>

namespace {

constexpr size_t kShortestBar = 10;
constexpr size_t kLongestBar = 40;
constexpr const char* kEllipsis = "...";
constexpr size_t kShortestName = 4;  // one character and the ellipsis

uint32_t percentOf(const ProgressFigures& figures) {
  if (figures.stepsTotal == 0) return 0;
  // The product is taken in 64 bits, since steps times 100 can exceed 32. The division rounds
  // down: 3 of 7 gives 42.
  return std::min<uint32_t>(100, static_cast<uint32_t>(uint64_t{figures.stepsDone} * 100 / figures.stepsTotal));
}

std::string stepsText(const ProgressFigures& figures) {
  if (figures.stepsTotal == 0) return "starting";
  return fmt::format("{} of {} steps done", figures.stepsDone, figures.stepsTotal);
}

std::string textWithName(const ProgressFigures& figures, const std::string& name) {
  if (figures.number == 0) return "preparing the run";
  return fmt::format("version {} of {} ({}): {}", figures.number, figures.total, name, stepsText(figures));
}

// The name cut to width characters with an ellipsis; empty when not even kShortestName fit. The
// cut never splits a UTF-8 sequence.
std::string shortened(const std::string& name, size_t width) {
  if (name.size() <= width) return name;
  if (width < kShortestName) return "";
  // Cutting "component" to 8 keeps 5 characters and gives "compo...".
  size_t keep = width - std::char_traits<char>::length(kEllipsis);
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return keep ? name.substr(0, keep) + kEllipsis : "";
}

// The text with the longest form of the name that leaves `reserved` more characters within room.
std::string textWithin(const ProgressFigures& figures, size_t room, size_t reserved) {
  // Measuring the text with an empty name tells how much room is left for the name.
  const size_t fixed = textWithName(figures, "").size() + reserved;
  if (figures.number == 0) return fixed <= room ? textWithName(figures, "") : "";
  if (fixed > room) return "";
  const std::string name = shortened(figures.name, room - fixed);
  return name.empty() ? "" : textWithName(figures, name);
}

// The number is padded to three places, so the tail is 5 characters from 0% to 100% and the bar
// keeps its width as the percentage grows.
std::string percentTail(const ProgressFigures& figures) { return fmt::format(" {:3}%", percentOf(figures)); }

std::string withBar(const ProgressFigures& figures, size_t room) {
  const std::string tail = percentTail(figures);
  // The 3 are the space and the two brackets around the bar.
  const std::string text = textWithin(figures, room, kShortestBar + 3 + tail.size());
  if (text.empty()) return "";
  // The reservation above leaves at least kShortestBar here, so the subtraction cannot wrap. With
  // room 79, a text of 41 and a tail of 5, the bar is 30 wide, and 40% fills 12 of it.
  const size_t width = std::min(kLongestBar, room - text.size() - tail.size() - 3);
  const size_t filled = width * percentOf(figures) / 100;
  return text + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + tail;
}

std::string withoutBar(const ProgressFigures& figures, size_t room) {
  const std::string tail = percentTail(figures);
  const std::string text = textWithin(figures, room, tail.size());
  return text.empty() ? "" : text + tail;
}

std::string withoutName(const ProgressFigures& figures, size_t /*room*/) {
  if (figures.number == 0) return "preparing" + percentTail(figures);
  return fmt::format("version {} of {}: {}{}", figures.number, figures.total, stepsText(figures), percentTail(figures));
}

std::string compact(const ProgressFigures& figures, size_t /*room*/) {
  if (figures.number == 0) return "...";
  return fmt::format("{}/{} {}/{} {}%", figures.number, figures.total, figures.stepsDone, figures.stepsTotal,
                     percentOf(figures));
}

using Layout = std::string (*)(const ProgressFigures&, size_t);
// The order is the preference. The last two ignore the room they are given, so fittedBarLine
// checks the length of the result.
constexpr std::array<Layout, 4> kLayouts = {withBar, withoutBar, withoutName, compact};

}  // namespace

std::string progressText(const ProgressFigures& figures) { return textWithName(figures, figures.name); }

std::string fittedBarLine(const ProgressFigures& figures, size_t columns) {
  // The last column stays free: a line that wrapped could not be redrawn with a carriage return.
  // Zero columns must not wrap around to a huge room.
  const size_t room = columns > 0 ? columns - 1 : 0;
  for (const Layout layout : kLayouts) {
    const std::string line = layout(figures, room);
    if (!line.empty() && line.size() <= room) return line;
  }
  // An empty result tells ProgressDisplay::show to print a plain line instead.
  return "";
}

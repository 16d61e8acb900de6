/*
 * Turns the figures of a download run into one line of text, with or without a bar. fittedBarLine
 * tries a table of layouts from richest to shortest and takes the first that fits; a layout that
 * cannot be built returns an empty string, which means "try the next". Widths are counted in
 * bytes, so a name with multi-byte characters is shortened sooner than its width on screen
 * requires. progressText gives the same words with the full name and no width limit.
 */
#include "ProgressLine.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr size_t kShortestBar = 10;
constexpr size_t kLongestBar = 40;
constexpr const char* kEllipsis = "...";
constexpr size_t kShortestName = 4;  // one character and the ellipsis

uint32_t percentOf(const ProgressFigures& figures) {
  if (figures.stepsTotal == 0) return 0;
  // Multiplied in 64 bits, since steps times 100 can exceed 32 bits. Rounded down, so 199 of 200
  // shows 99, and held to 100.
  return std::min<uint32_t>(100, static_cast<uint32_t>(uint64_t{figures.stepsDone} * 100 / figures.stepsTotal));
}

// By bytes when their whole is known, else by steps.
uint32_t bytesPercentOf(const ProgressFigures& figures) {
  if (!figures.bytes || figures.bytes->expected == 0) return percentOf(figures);
  const ByteFigures& bytes = *figures.bytes;
  // done may pass expected, so it is capped first; expected is not zero here.
  return static_cast<uint32_t>(std::min(bytes.done, bytes.expected) * 100 / bytes.expected);
}

std::string sizeText(double bytes) {
  constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return fmt::format("{} B", static_cast<uint64_t>(bytes));
  size_t unit = 0;
  // Stops at the last unit, so larger sizes stay in TiB. 1536 bytes give "1.5 KiB".
  for (bytes /= 1024; bytes >= 1024 && unit + 1 < kUnits.size(); bytes /= 1024) ++unit;
  return fmt::format("{:.1f} {}", bytes, kUnits[unit]);
}

std::string timeText(double seconds) {
  // Rounded before the form is chosen, so 59.6 seconds shows as "1:00" and not "60 s"; 3725 gives
  // "1:02:05".
  const auto whole = static_cast<uint64_t>(std::llround(seconds));
  if (whole < 60) return fmt::format("{} s", whole);
  if (whole < 3600) return fmt::format("{}:{:02}", whole / 60, whole % 60);
  return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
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
  // name[keep] is the first byte dropped. While it is a continuation byte the cut lies inside a
  // character, so it moves back to that character's lead byte. "release-2024" in 8 bytes becomes
  // "relea...".
  size_t keep = width - std::char_traits<char>::length(kEllipsis);
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return keep ? name.substr(0, keep) + kEllipsis : "";
}

// The text with the longest form of the name that leaves `reserved` more characters within room.
std::string textWithin(const ProgressFigures& figures, size_t room, size_t reserved) {
  // Measured with an empty name to find what is left for it. "version 2 of 3 (): 1 of 5 steps
  // done" is 36 bytes; with 18 reserved for a bar, a room of 79 leaves 25 for the name.
  const size_t fixed = textWithName(figures, "").size() + reserved;
  if (figures.number == 0) return fixed <= room ? textWithName(figures, "") : "";
  if (fixed > room) return "";
  const std::string name = shortened(figures.name, room - fixed);
  return name.empty() ? "" : textWithName(figures, name);
}

// Padded to three digits, so the tail is 5 bytes for 0 to 100 and the bar keeps its width as the
// percentage grows.
std::string percentTail(uint32_t percent) { return fmt::format(" {:3}%", percent); }
std::string percentTail(const ProgressFigures& figures) { return percentTail(percentOf(figures)); }

// text, then a bar as wide as room leaves (kShortestBar at least), filled to percent.
std::string barred(const std::string& text, uint32_t percent, size_t room) {
  const std::string tail = percentTail(percent);
  // The 3 counts " [" and "]". This test must precede the subtraction below, which is unsigned and
  // would wrap.
  if (text.empty() || text.size() + kShortestBar + 3 + tail.size() > room) return "";
  const size_t width = std::min(kLongestBar, room - text.size() - tail.size() - 3);
  // percent must not exceed 100, or width - filled would wrap. A width of 31 at 20 percent fills
  // 6.
  const size_t filled = width * percent / 100;
  return text + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + tail;
}

std::string withBar(const ProgressFigures& figures, size_t room) {
  // Reserves exactly what barred demands at least, so a name shortened to fit still leaves room
  // for the shortest bar.
  return barred(textWithin(figures, room, kShortestBar + 3 + percentTail(figures).size()), percentOf(figures), room);
}

// The words with the name, then the bytes, a bar and the percentage by bytes.
std::string bytesWithName(const ProgressFigures& figures, size_t room) {
  if (!figures.bytes || figures.number == 0) return "";
  // The name is not shortened here: when it does not fit whole, the next layout drops it in favour
  // of the bytes.
  return barred(textWithName(figures, figures.name) + ", " + bytesText(*figures.bytes), bytesPercentOf(figures), room);
}

std::string bytesWithoutName(const ProgressFigures& figures, size_t room) {
  if (!figures.bytes || figures.number == 0) return "";
  const std::string text = fmt::format("version {} of {}: {}, {}", figures.number, figures.total, stepsText(figures),
                                       bytesText(*figures.bytes));
  return barred(text, bytesPercentOf(figures), room);
}

std::string withoutBar(const ProgressFigures& figures, size_t room) {
  const std::string tail = percentTail(figures);
  const std::string text = textWithin(figures, room, tail.size());
  return text.empty() ? "" : text + tail;
}

// Ignores the room, as compact does; fittedBarLine rejects the line if it is too long.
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
// The order is the preference: byte figures outrank the name, and the name outranks the bar.
constexpr std::array<Layout, 6> kLayouts = {bytesWithName, bytesWithoutName, withBar, withoutBar, withoutName, compact};

}  // namespace

std::string bytesText(const ByteFigures& bytes) {
  std::string text = sizeText(static_cast<double>(bytes.done));
  // An expected size of 0 means the whole is unknown, so only the amount done is shown.
  if (bytes.expected > 0) text += " of " + sizeText(static_cast<double>(bytes.expected));
  if (bytes.rate) text += ", " + sizeText(*bytes.rate) + "/s";
  if (bytes.secondsLeft) text += ", " + timeText(*bytes.secondsLeft) + " left";
  return text;
}

std::string progressText(const ProgressFigures& figures) { return textWithName(figures, figures.name); }

std::string fittedBarLine(const ProgressFigures& figures, size_t columns) {
  // One column stays free so that the line does not wrap; ProgressDisplay redraws it with a
  // carriage return, which reaches only the current row.
  const size_t room = columns > 0 ? columns - 1 : 0;
  for (const Layout layout : kLayouts) {
    const std::string line = layout(figures, room);
    if (!line.empty() && line.size() <= room) return line;
  }
  // The empty line makes ProgressDisplay::show fall back to plain lines.
  return "";
}

/*
 * Decides whether an unpacking may go ahead, from sizes the archive itself declares. Since those
 * numbers can be anything, the sums and products that could pass 64 bits stop at the largest value
 * instead of wrapping round to a small, acceptable one. Method texts are split into coders, then
 * into parameters, then into a number with its unit, and the largest dictionary found is kept. The
 * two admits functions compare a size with its bound and log one line when they refuse.
 */
#include "archive/UnpackBounds.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <sstream>

#include "base/Log.h"
#include "platform/FreeSpace.h"

namespace unpackbounds {

namespace {

constexpr uint64_t kMebibyte = 1u << 20;
constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
constexpr unsigned kBitsOfSize = 64;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Dividing first finds the overflow before it happens; factor must not be 0.
uint64_t saturatedProduct(uint64_t value, uint64_t factor) {
  return value > kLargest / factor ? kLargest : value * factor;
}

uint64_t saturatedSum(uint64_t value, uint64_t addend) { return value > kLargest - addend ? kLargest : value + addend; }

// "24" is 2^24 bytes; "384m", "3k", "100b" are sizes with their unit. 0 for another text.
uint64_t sizeValue(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // At most one character may follow the digits: "384m" passes, while "24mb", "m" and an empty
  // text give 0.
  if (digits == 0 || digits + 1 < text.size()) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i)
    value = saturatedSum(saturatedProduct(value, 10), static_cast<uint64_t>(text[i] - '0'));
  // A bare number is an exponent: "24" gives 16777216. From 64 up the shift would be undefined, so
  // the largest value stands in.
  if (digits == text.size()) return value >= kBitsOfSize ? kLargest : uint64_t{1} << value;
  switch (std::tolower(static_cast<unsigned char>(text.back()))) {
    case 'b': return value;
    case 'k': return saturatedProduct(value, 1u << 10);
    case 'm': return saturatedProduct(value, kMebibyte);
    case 'g': return saturatedProduct(value, 1u << 30);
    default: return 0;
  }
}

// One coder "NAME:parameter:parameter": the LZMA coders name their dictionary first, PPMd its
// model memory as "mem...".
uint64_t coderDictionary(const std::string& coder) {
  // "PPMD:o32:mem192m" gives the name "ppmd", passes over "o32", then reads "192m" as 201326592
  // bytes.
  std::istringstream parts(coder);
  std::string name, parameter;
  std::getline(parts, name, ':');
  name = lowered(name);
  uint64_t largest = 0;
  bool first = true;
  while (std::getline(parts, parameter, ':')) {
    // Only the parameter right after the name counts for LZMA; later ones are other settings, not
    // sizes.
    if ((name == "lzma" || name == "lzma2") && first) largest = sizeValue(parameter);
    if (name == "ppmd" && lowered(parameter).compare(0, 3, "mem") == 0)
      largest = std::max(largest, sizeValue(parameter.substr(3)));
    first = false;
  }
  return largest;
}

std::string mebibytes(int64_t megabytes) { return std::to_string(megabytes) + " Mo"; }

}  // namespace

uint64_t declaredDictionary(const std::string& methods) {
  std::istringstream coders(methods);
  uint64_t largest = 0;
  // Reading by words splits at blanks: "BCJ LZMA:3k" gives 0 for BCJ and 3072 for LZMA, so 3072 is
  // the result.
  for (std::string coder; coders >> coder;) largest = std::max(largest, coderDictionary(coder));
  return largest;
}

bool admitsUnpackedSize(uint64_t declaredBytes, const std::string& destination, const Limits& limits,
                        const char* operation) {
  const std::string declared = "taille décompressée déclarée " + std::to_string(declaredBytes) + " octets";
  const int64_t limit = limits.maxUnpackedMb;
  // The limit is known to be positive before the cast to unsigned. A size exactly at the limit is
  // admitted.
  if (limit > 0 && declaredBytes > saturatedProduct(static_cast<uint64_t>(limit), kMebibyte)) {
    OND_LOG_ERROR_REPORT(operation, "Décompression refusée : " + declared +
                                        ", au-delà de [Config] MAX_UNPACKED_MB = " + mebibytes(limit));
    return false;
  }
  uint64_t room = 0;
  if (!platform::freeBytes(destination, room)) return true;
  // For 1600 MiB declared, the margin is kMarginBytes plus 100 MiB.
  const uint64_t margin = kMarginBytes + declaredBytes / kMarginShare;
  // The sum saturates, so a huge declared size cannot wrap and seem to fit.
  if (saturatedSum(declaredBytes, margin) > room) {
    OND_LOG_ERROR_REPORT(operation, "Décompression refusée : " + declared + ", au-delà de la place libre de '" +
                                        logmsg::escaped(destination) + "' (" + std::to_string(room) +
                                        " octets, marge de " + std::to_string(margin) + " octets)");
    return false;
  }
  return true;
}

uint64_t sevenZipMemoryBytes(const Limits& limits) {
  return saturatedProduct(static_cast<uint64_t>(limits.sevenZipMaxDictionaryMb), kMebibyte);
}

bool admitsDictionary(uint64_t dictionaryBytes, const std::string& methods, const Limits& limits,
                      const char* operation) {
  // A dictionary equal to the bound is admitted.
  if (dictionaryBytes <= sevenZipMemoryBytes(limits)) return true;
  const int64_t limit = limits.sevenZipMaxDictionaryMb;
  OND_LOG_ERROR_REPORT(operation, "Décompression refusée : dictionnaire de " + std::to_string(dictionaryBytes) +
                                      " octets ('" + logmsg::escaped(methods) +
                                      "'), au-delà de [Config] SEVENZIP_MAX_DICTIONARY_MB = " + mebibytes(limit));
  return false;
}

}  // namespace unpackbounds

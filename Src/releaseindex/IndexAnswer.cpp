/*
 * Cuts a server's combined answer into index and signature, or reads the same pair from the two
 * files beside a local list file; neither text is parsed here.
 */
#include "releaseindex/IndexAnswer.h"

namespace releaseindex {

namespace {
constexpr char kEndMark[] = "\nend\n";
constexpr char kIndexSuffix[] = ".index";
constexpr char kSignatureSuffix[] = ".minisig";
}  // namespace

std::optional<IndexAnswer> splitIndexAnswer(const std::string& entity) {
  const size_t end = entity.find(kEndMark);
  if (end == std::string::npos) return std::nullopt;
  // sizeof counts the closing NUL, so the mark adds 5 bytes and the index keeps its last LF, which
  // readIndex requires.
  const size_t cut = end + sizeof kEndMark - 1;
  return IndexAnswer{entity.substr(0, cut), entity.substr(cut)};
}

std::string localIndexPath(const std::string& listPath) { return listPath + kIndexSuffix; }

std::string localSignaturePath(const std::string& listPath) { return localIndexPath(listPath) + kSignatureSuffix; }

signature::TextRead readLocalIndex(const std::string& listPath, IndexAnswer& answer) {
  using signature::TextRead;
  IndexAnswer read;
  const TextRead index = signature::readBoundedText(localIndexPath(listPath), kMaxIndex, read.index);
  if (index != TextRead::Read) return index;
  const TextRead signature =
      signature::readBoundedText(localSignaturePath(listPath), signature::MinisignSignature::kMaxText, read.signature);
  // Only TooLarge stops here: an absent signature still gives Read.
  if (signature == TextRead::TooLarge) return signature;
  answer = std::move(read);
  return TextRead::Read;
}

}  // namespace releaseindex

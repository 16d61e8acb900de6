#pragma once
// Where a source keeps its index: a server in the answer of the agent IndexVersion, the index's
// bytes followed at once by those of its minisign signature file; a local source in two files
// beside its list file, `<list>.index` and `<list>.index.minisig`.
#include <cstddef>
#include <optional>
#include <string>

#include "releaseindex/ReleaseIndex.h"
#include "signature/BoundedText.h"
#include "signature/MinisignSignature.h"

namespace releaseindex {

// The largest IndexVersion entity that can hold an index and a signature within their bounds:
// the bound the transport gives the answer.
inline constexpr size_t kMaxIndexAnswer = kMaxIndex + signature::MinisignSignature::kMaxText;

struct IndexAnswer {
  std::string index;      // from `ondravel-index 1` to `end` and its LF, as readIndex reads it
  std::string signature;  // the signature file's text; empty for an unsigned index
};

// The entity cut after the first LF "end" LF: the index is what comes up to it, the signature
// every byte after it. Nothing when the entity holds no such line: it holds no index.
std::optional<IndexAnswer> splitIndexAnswer(const std::string& entity);

// The local source's index beside its list file at listPath, and its signature.
std::string localIndexPath(const std::string& listPath);
std::string localSignaturePath(const std::string& listPath);
// Both files of a local source, each a regular file (a FIFO is never waited on). Absent when the
// index cannot be read (the source has none); TooLarge when it holds more than kMaxIndex bytes or
// the signature more than MinisignSignature::kMaxText (the source offers an index that is refused,
// kIndexMissing). Without a signature file the signature is empty.
signature::TextRead readLocalIndex(const std::string& listPath, IndexAnswer& answer);

}  // namespace releaseindex

#pragma once
// Index texts for the tests of the release index: a server's and a local source's, as the
// publisher writes them, with digests of known bytes.
#include <optional>
#include <string>

#include "releaseindex/ReleaseIndex.h"

namespace indextexts {

// The bytes each line of serverIndex() measures.
inline const std::string kList10 = "1.0 list\n";
inline const std::string kFiles10 = "pkg/1.0/1.0.zip.001\npkg/1.0/1.0.zip.002\n";
inline const std::string kPart10a(100, 'a');
inline const std::string kPart10b = "tail";
inline const std::string kList11 = "\n";
inline const std::string kFiles11 = "pkg/1.1/1.1.zip.001\n";
inline const std::string kSignature11 = "signature of 1.1\n";
inline const std::string kPart11(50, 'b');
inline const std::string kList20 = "";
inline const std::string kFiles20 = "pkg/2.0/2.0.zip.001\n";
inline const std::string kPart20(70, 'c');

// The size and digest fields of the bytes ("9 944f...").
std::string measured(const std::string& bytes);

// Three versions, 1.0 (the baseline, kind 0), 1.1 (kind 1, blocking) and 2.0, serial 7, expiring
// at 2027-01-06T07:06:22Z, application App.
std::string serverIndex();
// The local source's index of the same versions: its list file, then each version's package.
std::string localIndex(const std::string& listText);

// The index of a text that must be one (a test failure, and an empty index, when it is not).
releaseindex::ReleaseIndex readOrFail(const std::string& text);
// Nothing for a check that holds, else its code (a test failure when it gives no reason).
std::optional<code::Signature> codeOf(const std::optional<releaseindex::Refusal>& refusal);

}  // namespace indextexts

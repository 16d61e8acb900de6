/*
 * Builds the index texts that the release index tests start from, and unwraps the results of the
 * reader and the checks for them. Sizes and digests are computed from the byte strings of the
 * header when a text is asked for, so text and bytes cannot drift apart. A test usually takes a
 * text, changes one spot in it and reads it, or passes it through readOrFail() and hands the
 * check's result to codeOf().
 */
#include "IndexTexts.h"

#include <gtest/gtest.h>

#include "signature/Sha256.h"

namespace indextexts {

std::string measured(const std::string& bytes) {
  return std::to_string(bytes.size()) + " " + signature::digestText(signature::sha256(bytes));
}

std::string serverIndex() {
  return "ondravel-index 1\n"
         "application App\n"
         "serial 7\n"
         "expires 2027-01-06T07:06:22Z\n"
         "version 1.0 0 0\n"
         "answer DetermineVersion " +
         measured(kList10) +
         "\n"
         "answer URLVersion " +
         measured(kFiles10) +
         "\n"
         "package " +
         measured(kPart10a + kPart10b) +
         "\n"
         "part pkg/1.0/1.0.zip.001 " +
         measured(kPart10a) +
         "\n"
         "part pkg/1.0/1.0.zip.002 " +
         measured(kPart10b) +
         "\n"
         "version 1.1 1 1\n"
         "answer DetermineVersion " +
         measured(kList11) +
         "\n"
         "answer URLVersion " +
         measured(kFiles11) +
         "\n"
         "answer SignatureVersion " +
         measured(kSignature11) +
         "\n"
         "package " +
         measured(kPart11) +
         "\n"
         "part pkg/1.1/1.1.zip.001 " +
         measured(kPart11) +
         "\n"
         "version 2.0 0 0\n"
         "answer DetermineVersion " +
         measured(kList20) +
         "\n"
         "answer URLVersion " +
         measured(kFiles20) +
         "\n"
         "package " +
         measured(kPart20) +
         "\n"
         "part pkg/2.0/2.0.zip.001 " +
         measured(kPart20) +
         "\n"
         "end\n";
}

std::string localIndex(const std::string& listText) {
  return "ondravel-index 1\n"
         "application App\n"
         "serial 7\n"
         "expires 2027-01-06T07:06:22Z\n"
         "list " +
         measured(listText) +
         "\n"
         "version 1.0 0 0\n"
         "package " +
         measured(kPart10a + kPart10b) +
         "\n"
         "version 1.1 1 1\n"
         "package " +
         measured(kPart11) +
         "\n"
         "version 2.0 0 0\n"
         "package " +
         measured(kPart20) +
         "\n"
         "end\n";
}

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one; the empty index lets the caller go on.
releaseindex::ReleaseIndex readOrFail(const std::string& text) {
  auto reading = releaseindex::readIndex(text);
  EXPECT_TRUE(reading.index) << reading.refusal;
  return reading.index ? *reading.index : releaseindex::ReleaseIndex{};
}

std::optional<code::Signature> codeOf(const std::optional<releaseindex::Refusal>& refusal) {
  if (!refusal) return std::nullopt;
  EXPECT_FALSE(refusal->reason.empty());
  return refusal->code;
}

}  // namespace indextexts

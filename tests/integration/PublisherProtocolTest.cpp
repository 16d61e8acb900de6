// The publishing tool's protocol module states what the component asks and how it reads the
// answers: each of its values is the component's own, so that a change on either side fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostProgram.h"
#include "UpdateServer.h"
#include "hostkit/CPassword.h"
#include "procedures/Agents.h"

namespace {

using namespace testsupport;

// The agent a query template asks: its text up to the '?'.
std::string agentOf(const char* query) {
  const std::string text = query;
  return text.substr(0, text.find('?'));
}

// The bytes of a text as hexadecimal digits: a name reaches python whatever its locale.
std::string hexOf(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string digits;
  for (unsigned char c : text) digits += {kHex[c >> 4], kHex[c & 0x0F]};
  return digits;
}

// What python prints of the protocol module, one value a line.
std::vector<std::string> protocolValues(const TempDir& dir, const std::string& statements) {
  const std::string out = dir.sub("protocol.out");
  const int status =
      run(publisherPython() + " -c " + shellQuote("from ondravel_publish import protocol\n" + statements) + " > " +
          shellQuote(out) + " 2>&1");
  EXPECT_EQ(status, 0) << readFile(out);
  return linesOf(readFile(out));
}

TEST(PublisherProtocol, TheAgentsAreTheComponents) {
  const TempDir dir;
  EXPECT_EQ(
      protocolValues(dir, "print(protocol.WELCOME_AGENT)\nprint(*protocol.AGENTS_WITH_APPLICATION, sep='\\n')"),
      (std::vector<std::string>{agentOf(agents::kWelcome), agentOf(agents::kVersionList), agentOf(agents::kFileList),
                                agentOf(agents::kConfirmation), agentOf(agents::kSignature)}));
}

TEST(PublisherProtocol, TheVersionListIsReadAsTheComponentReadsIt) {
  const TempDir dir;
  EXPECT_EQ(
      protocolValues(dir,
                     "print(protocol.ANSWER_LINE_LIMIT)\nprint(*protocol.KIND_MARKERS, sep='\\n')\n"
                     "print(protocol.BLOCKING_MARKER)\nprint(''.join(protocol.MARKERS))"),
      (std::vector<std::string>{std::to_string(agents::kVersionLinePiece), std::string(1, agents::kKind0Marker),
                                std::string(1, agents::kKind1Marker), std::string(1, agents::kBlockingMarker),
                                std::string{agents::kKind0Marker, agents::kKind1Marker, agents::kBlockingMarker}}));
}

// The alphabet, and the password derived with it from names of one byte to many, beyond ASCII too.
TEST(PublisherProtocol, TheApplicationPasswordIsTheComponents) {
  const TempDir dir;
  const std::vector<std::string> names = {"App", "SampleApp", "a.b_c-9", "Zürich-Übung", std::string(255, 'x')};
  std::string statements = "print(protocol.DIGITS)\n";
  std::vector<std::string> expected = {CPassword::kDigits};
  for (const std::string& name : names) {
    statements += "print(protocol.application_password(bytes.fromhex('" + hexOf(name) + "').decode()))\n";
    expected.push_back(CPassword::makePassword(name, name.size() + 1));
  }
  EXPECT_EQ(protocolValues(dir, statements), expected);
}

}  // namespace

#pragma once
// The server's agents as the procedures ask them, and how their answers are read: a server, the
// publishing tool's among them, must match these exactly. "###" marks a value the transport fills
// in: the language, then the application name, its derived password and a version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace agents {

constexpr const char* kWelcome = "Bienvenue?OpenAgent&Langue=###";
constexpr const char* kVersionList = "DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
constexpr const char* kFileList = "URLVersion?openagent&Langue=###&nom=###&passwd=###&version=###";
constexpr const char* kConfirmation = "ConfirmeTelechargement?openagent&Langue=###&nom=###&passwd=###&version=###";
constexpr const char* kSignature = "SignatureVersion?openagent&Langue=###&nom=###&passwd=###&version=###";

// Appends to output the template with each placeholder "###" replaced by the value of its rank,
// percent-encoded as a query value (a placeholder beyond the values gets nothing); the text after
// the last placeholder is not copied, and a template without placeholder appends nothing. False,
// with the refusal logged, when output would then exceed 511 characters (output unchanged then).
bool generateURL(const char* agentTemplate, const std::vector<std::string>& values, std::string& output);

// An agent's answer (welcome, version list, file list, confirmation) is a short text: a longer
// one is refused, and so is a local list file that is longer. Parts have no bound.
constexpr int64_t kMaxAnswerBytes = int64_t{16} << 20;

// Lines of a version-list answer are read in pieces of at most this many characters.
constexpr size_t kVersionLinePiece = 254;
// The first character of a version-list line: a version of kind 0 or of kind 1, or the mark that
// makes the version before it blocking; any other line describes that version.
constexpr char kKind0Marker = '~';
constexpr char kKind1Marker = '#';
constexpr char kBlockingMarker = '+';

}  // namespace agents

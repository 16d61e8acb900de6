// The named codes against what documents and uses them: the README's table of codes, and every
// call of the library's sources that sets a code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostkit/Codes.h"

namespace {

// Nothing here defines the macro, so the build must pass it; README.md and the Src tree are both
// looked up under this one directory.
const std::filesystem::path kSourceDir = ONDRAVEL_SOURCE_DIR;

// A file that cannot be opened gives an empty string and no error, so a caller that needs the text
// has to check for that itself.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The values of the README's rows "| field | value | meaning |" for the field.
std::set<int32_t> readmeValues(const std::string& readme, const std::string& field) {
  std::set<int32_t> values;
  // The field goes into the pattern unescaped, so it must hold no character that is special in a
  // regular expression. With "result", the row "| result | -7 | text |" yields -7.
  const std::regex row("^\\| " + field + " \\| (-?[0-9]+) \\|");
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, row)) values.insert(std::stoi(match[1]));
  }
  return values;
}

// N is deduced from the array, so a code added to a table is covered without a change here. The
// set hides a value listed twice; NamesAndValuesAreUniqueInEachTable looks for that.
template <size_t N>
std::set<int32_t> namedValues(const code::Named (&codes)[N]) {
  std::set<int32_t> values;
  for (const code::Named& named : codes) values.insert(named.value);
  return values;
}

TEST(CodesTest, TheReadmeHasARowForEveryNamedCodeAndNoOther) {
  const std::string readme = readText(kSourceDir / "README.md");
  // Stops on an unreadable README, which would otherwise show up as three puzzling differences
  // between sets.
  ASSERT_FALSE(readme.empty());
  // Comparing whole sets works both ways: a row without a named code fails, and so does a named
  // code without a row.
  EXPECT_EQ(readmeValues(readme, "result"), namedValues(code::kResults));
  EXPECT_EQ(readmeValues(readme, "primary"), namedValues(code::kPrimaries));
  EXPECT_EQ(readmeValues(readme, "secondary of -10 and -11"), namedValues(code::kSignatureDetails));
}

TEST(CodesTest, OnlyAFailedVersionKeepsASignatureCodeBesideAPrimaryAboveMinus10000) {
  for (const code::Named& detail : code::kSignatureDetails) {
    EXPECT_TRUE(code::keepsDetail(code::kVersionFailed, detail.value)) << detail.name;
    EXPECT_TRUE(code::keepsDetail(code::kStoredVersionFailed, detail.value)) << detail.name;
    EXPECT_FALSE(code::keepsDetail(code::kZonesNotPrepared, detail.value)) << detail.name;
  }
  // The primary alone does not decide: the same failed version that keeps the signature details
  // above drops this secondary.
  EXPECT_FALSE(code::keepsDetail(code::kVersionFailed, code::kCertificateExpired));
  EXPECT_TRUE(code::keepsDetail(code::kHttpStatus, 404));
}

TEST(CodesTest, NamesAndValuesAreUniqueInEachTable) {
  // The tables are copied into vectors because arrays of different lengths are different types and
  // could not share one list.
  for (const auto& table : {std::vector<code::Named>(std::begin(code::kResults), std::end(code::kResults)),
                            std::vector<code::Named>(std::begin(code::kPrimaries), std::end(code::kPrimaries))}) {
    std::set<int32_t> values;
    std::set<std::string> names;
    for (const code::Named& named : table) {
      // insert() reports false in second when the value is already there, so the message names the
      // later of two entries that clash.
      EXPECT_TRUE(values.insert(named.value).second) << named.name;
      EXPECT_TRUE(names.insert(named.name).second) << named.name;
      EXPECT_NE(std::string(named.meaning), "") << named.name;
    }
  }
}

// The text between the parenthesis that opens at `open` and the one that closes it.
std::string argumentsAt(const std::string& text, size_t open) {
  // The parenthesis at open takes the depth to 1 and the one that returns it to 0 ends the
  // arguments: "(a(b), c)" gives "a(b), c".
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return text.substr(open + 1);
}

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A number that stands as a token of its own ("-7", "10022"), not inside a name ("int32_t").
bool holdsNumericLiteral(const std::string& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    // In "int32_t" the 3 follows a letter and the 2 follows a digit, so neither counts; in "-7"
    // the 7 follows a sign and does.
    if (std::isdigit(static_cast<unsigned char>(arguments[i])) && (i == 0 || !isIdentifierCharacter(arguments[i - 1])))
      return true;
  }
  return false;
}

// "file (line): call" for every call of a code setter whose arguments hold a numeric literal.
std::vector<std::string> literalCodeCalls(const std::filesystem::path& file) {
  // The pattern ends with the opening parenthesis, which literalCodeCalls relies on to find the
  // arguments. The word boundary keeps a longer name that merely ends in one of these from
  // matching.
  static const std::regex setter(
      "\\b(setErrorCode|setFirstErrorCode|setResultCode|publish|publishFirst|"
      "Outcome::failure)\\s*\\(");
  const std::string text = readText(file);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), setter); it != std::sregex_iterator(); ++it) {
    // Index of the parenthesis, the match's last character: "publish (" found at 10 is 9 long, so
    // 10 + 9 - 1 = 18.
    const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
    const std::string arguments = argumentsAt(text, open);
    if (!holdsNumericLiteral(arguments)) continue;
    const auto line = 1 + std::count(text.begin(), text.begin() + it->position(), '\n');
    found.push_back(std::filesystem::relative(file, kSourceDir).string() + " (" + std::to_string(line) +
                    "): " + it->str() + arguments + ")");
  }
  return found;
}

// Checks the detector itself, since a detector that found nothing would let the scan of the
// sources below pass for no reason.
TEST(CodesTest, LiteralScanFindsALiteralCodeAndLetsNamesAndDeclarationsPass) {
  EXPECT_TRUE(holdsNumericLiteral("-10002, number"));
  EXPECT_TRUE(holdsNumericLiteral("code::kOk, 0"));
  EXPECT_FALSE(holdsNumericLiteral("code::kSocketError, platform::kWsaEinval"));
  EXPECT_FALSE(holdsNumericLiteral("int32_t primary, int32_t secondary"));
}

TEST(CodesTest, NoCallOfTheLibrarySetsACodeWithANumericLiteral) {
  std::vector<std::string> found;
  // Throws when Src does not exist, so a wrong source directory fails the test instead of passing
  // with nothing scanned.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir / "Src")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    for (std::string& call : literalCodeCalls(entry.path())) found.push_back(std::move(call));
  }
  std::string listed;
  for (const std::string& call : found) listed += "\n  " + call;
  EXPECT_TRUE(found.empty()) << "codes set with a number instead of a name of hostkit/Codes.h:" << listed;
}

}  // namespace

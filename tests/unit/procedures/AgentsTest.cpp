// The agent URL of a template: its placeholders filled in order, each value encoded, and its bound.
#include "procedures/Agents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

class AgentsTest : public ::testing::Test {
 protected:
  testsupport::LogCapture log;
};

TEST_F(AgentsTest, GenerateUrlFillsThePlaceholdersInOrder) {
  const std::vector<std::string> values = {"FR", "app", "p&w", "5.1"};
  const struct {
    const char* agentTemplate;
    const char* given;
    const char* expected;
  } cases[] = {
      {"Bienvenue?OpenAgent&Langue=###", "", "Bienvenue?OpenAgent&Langue=FR"},
      {"DetermineVersion?openagent&Langue=###&nom=###&passwd=###&version=###", "",
       "DetermineVersion?openagent&Langue=FR&nom=app&passwd=p%26w&version=5.1"},
      {"a###b###c###d###e###f", "", "aFRbappcp%26wd5.1e"},  // the fifth is dropped, the tail not copied
      {"x###tail", "", "xFR"},
      {"NoPlaceholder", "kept", "kept"},
  };
  for (const auto& c : cases) {
    std::string output = c.given;
    EXPECT_TRUE(agents::generateURL(c.agentTemplate, values, output));
    EXPECT_EQ(output, c.expected) << c.agentTemplate;
  }
}

TEST_F(AgentsTest, GenerateUrlEncodesEveryValueAndBoundsTheEncodedUrl) {
  std::string output;
  EXPECT_TRUE(agents::generateURL("V?L=###&n=###&p=###&v=###", {"FR", "Sample App", "p&w", "2.0 beta"}, output));
  EXPECT_EQ(output, "V?L=FR&n=Sample%20App&p=p%26w&v=2.0%20beta");
  const struct {
    size_t spaces;
    size_t extra;
    bool fits;
  } cases[] = {{165, 1, true}, {165, 2, false}, {166, 0, false}};  // "V?L=FR&n=&p=&v=" is 15 characters
  for (const auto& c : cases) {
    std::string filled;
    const std::string version = std::string(c.spaces, ' ') + std::string(c.extra, 'v');
    EXPECT_EQ(agents::generateURL("V?L=###&n=###&p=###&v=###", {"FR", "", "", version}, filled), c.fits)
        << version.size();
    EXPECT_EQ(filled.size(), c.fits ? 15 + 3 * c.spaces + c.extra : 0);
  }
  EXPECT_EQ(log.count("Erreur texte trop long : URL de l'agent de 512 caractères"), 1u);
  EXPECT_EQ(log.count("Erreur texte trop long : URL de l'agent de 513 caractères"), 1u);
}

}  // namespace

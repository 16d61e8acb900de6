/*
 * Answers version queries from a constant table and derives a language identifier from the locale
 * environment. queryVersionValue copies the matching entry's bytes out; getUserDefaultLanguage
 * looks the locale's prefix up in kLanguages.
 */
#include "platform/VersionResource.h"

#include <Poco/String.h>

#include <cstdlib>

namespace platform {

namespace {

// Two steps, because # quotes its argument unexpanded: the outer macro first replaces
// ONDRAVEL_VERSION_MAJOR by its value.
#define OND_STRINGIFY_VALUE(x) #x
#define OND_STRINGIFY(x) OND_STRINGIFY_VALUE(x)

constexpr char kFileVersion[] = OND_STRINGIFY(ONDRAVEL_VERSION_MAJOR) ", " OND_STRINGIFY(
    ONDRAVEL_VERSION_MINOR) ", " OND_STRINGIFY(ONDRAVEL_VERSION_PATCH) ", " OND_STRINGIFY(ONDRAVEL_VERSION_TWEAK);

// Low byte first on any host: 0x040C and 0x04E4 give 0C 04 E4 04.
constexpr char kTranslation[] = {static_cast<char>(kVersionLanguage & 0xFF), static_cast<char>(kVersionLanguage >> 8),
                                 static_cast<char>(kVersionCodePage & 0xFF), static_cast<char>(kVersionCodePage >> 8)};

// Names compare without regard to ASCII case, as the Windows readers do.
bool equalsIgnoringCase(const std::string& a, const std::string& b) { return Poco::icompare(a, b) == 0; }

struct VersionValue {
  const char* subBlock;
  const char* data;
  size_t size;
};

// The translation has no terminator, so each size travels with its data; 040C04E4 must agree with
// kVersionLanguage and kVersionCodePage.
constexpr VersionValue kTable[] = {
    {"\\VarFileInfo\\Translation", kTranslation, sizeof kTranslation},
    {"\\StringFileInfo\\040C04E4\\FileVersion", kFileVersion, sizeof kFileVersion - 1},
};

struct LanguageCode {
  const char* prefix;  // ISO 639-1 code of a locale name
  uint16_t language;   // Windows language identifier, primary language with its default sublanguage
};

const LanguageCode kLanguages[] = {
    {"fr", 0x040C}, {"en", 0x0409}, {"de", 0x0407}, {"es", 0x0C0A}, {"it", 0x0410},
    {"nl", 0x0413}, {"pt", 0x0816}, {"ca", 0x0403}, {"eu", 0x042D}, {"br", 0x047E},
};

std::string userLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides alone: LC_ALL=C gives English even when LANG is fr_FR.
    if (value && *value) return value;
  }
  return std::string();
}

}  // namespace

bool queryVersionValue(const std::string& subBlock, std::string& value) {
  for (const VersionValue& entry : kTable) {
    if (equalsIgnoringCase(subBlock, entry.subBlock)) {
      value.assign(entry.data, entry.size);
      return true;
    }
  }
  return false;
}

uint16_t getUserDefaultLanguage() {
  constexpr uint16_t kEnglishUnitedStates = 0x0409;
  const std::string locale = userLocaleName();
  for (const LanguageCode& code : kLanguages) {
    const std::string prefix = code.prefix;
    // The code must end the name or precede a separator: fr_FR.UTF-8 gives 0x040C, fro falls
    // through to English. A shorter locale fails compare, so the indexing stays in range.
    if (locale.compare(0, prefix.size(), prefix) == 0 &&
        (locale.size() == prefix.size() || locale[prefix.size()] == '_' || locale[prefix.size()] == '.' ||
         locale[prefix.size()] == '@')) {
      return code.language;
    }
  }
  return kEnglishUnitedStates;
}

}  // namespace platform

#include "procedures/Agents.h"

#include <cstring>

#include "base/Text.h"
#include "http/HttpText.h"
#include "http/RequestText.h"

namespace agents {

namespace {
constexpr const char* kPlaceholder = "###";
}  // namespace

bool generateURL(const char* agentTemplate, const std::vector<std::string>& values, std::string& output) {
  const std::string text = str(agentTemplate);
  std::string filled = output;
  size_t from = 0;
  size_t placeholders = 0;
  for (size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, from)) {
    filled.append(text, from, at - from);
    if (placeholders < values.size()) filled += httptext::encodeQueryValue(values[placeholders]);
    ++placeholders;
    from = at + std::strlen(kPlaceholder);
  }
  if (!ondravel::http::fitsIn(filled, httptext::kMaxAgentUrlLength, "URL de l'agent")) return false;
  output = filled;
  return true;
}

}  // namespace agents

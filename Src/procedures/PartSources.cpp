#include "procedures/PartSources.h"

#include <algorithm>

#include "base/Log.h"
#include "http/HttpText.h"

namespace ondravel::procedures {

namespace {
constexpr const char* kOperation = "CDownloadProc::traiteFichier";

std::string shown(const std::string& url) { return logmsg::escaped(httptext::urlWithoutCredentials(url)); }
}  // namespace

PartSources::PartSources(std::vector<std::string> mirrors, bool verified) : m_all(std::move(mirrors)), m_live(m_all) {
  if (verified) return;
  std::string inClear;
  for (const std::string& mirror : m_all)
    if (!httptext::isSecureUrl(mirror)) inClear += " " + shown(mirror);
  if (!inClear.empty())
    OND_LOG_WARN(
        kOperation,
        "Miroirs sans https ni clé publique ([Security] PUBLIC_KEY) : leur contenu n'est pas vérifié :" + inClear);
}

void PartSources::skip(const std::string& mirror, const Outcome& failure) {
  m_live.erase(std::remove(m_live.begin(), m_live.end(), mirror), m_live.end());
  OND_LOG_WARN(kOperation, "Miroir écarté jusqu'à la fin du téléchargement (codes " + std::to_string(failure.primary) +
                               " / " + std::to_string(failure.secondary) +
                               "), la partie continue à la source suivante : " + shown(mirror));
}

PartSources::PartRecord PartSources::carried(PartRecord record, const std::string& base, const std::string& url,
                                             const std::string& server) const {
  if (record.url == url) return record;
  const bool elsewhere = sameBelow(record.url, server, url, base) ||
                         std::any_of(m_all.begin(), m_all.end(), [&](const std::string& mirror) {
                           return sameBelow(record.url, mirror, url, base);
                         });
  if (elsewhere) record.url = url;
  return record;
}

bool PartSources::sameBelow(const std::string& text, const std::string& base, const std::string& url,
                            const std::string& urlBase) {
  if (url.compare(0, urlBase.size(), urlBase) != 0) return false;
  return text.size() == base.size() + url.size() - urlBase.size() && text.compare(0, base.size(), base) == 0 &&
         text.compare(base.size(), std::string::npos, url, urlBase.size(), std::string::npos) == 0;
}

}  // namespace ondravel::procedures

#include "procedures/CIntroProc.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "config/CInterConfiguration.h"
#include "procedures/Agents.h"

CIntroProc::CIntroProc() { OND_LOG_ENTRY("CIntroProc::CIntroProc"); }

CIntroProc::~CIntroProc() { OND_LOG_ENTRY("CIntroProc::~CIntroProc"); }

// The welcome request's outcome is not examined: what the transport recorded stays.
void CIntroProc::initProcedures(ondravel::procedures::AgentClient& client) {
  OND_LOG_ENTRY("CIntroProc::initProcedures");
  CInterConfiguration* configuration = CInterConfiguration::getInstance();
  if (configuration->isInternet()) {
    std::string answerPath;
    client.fetch(agents::kWelcome, answerPath, configuration->getVersion());
  } else {
    CErreur::getInstance()->publish(Outcome::success());
  }
}

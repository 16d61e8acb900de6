#include "procedures/CIntroProc.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "procedures/Agents.h"

CIntroProc::CIntroProc() { OND_LOG_ENTRY("CIntroProc::CIntroProc"); }

CIntroProc::~CIntroProc() { OND_LOG_ENTRY("CIntroProc::~CIntroProc"); }

// The welcome request's outcome is not examined: what the transport recorded stays.
void CIntroProc::initProcedures(const ondravel::procedures::Settings& settings) {
  OND_LOG_ENTRY("CIntroProc::initProcedures");
  if (settings.internet) {
    std::string answerPath;
    downloadFromURL(agents::kWelcome, answerPath, settings.version.c_str());
  } else {
    CErreur::getInstance()->publish(Outcome::success());
  }
}

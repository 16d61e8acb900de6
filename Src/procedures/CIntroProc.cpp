/*
 * Greets the server through the caller's client when the source is the Internet, otherwise
 * publishes a success; no state is kept between calls.
 */
#include "procedures/CIntroProc.h"

#include "base/CErreur.h"
#include "base/Log.h"
#include "procedures/Agents.h"

CIntroProc::CIntroProc() { OND_LOG_ENTRY("CIntroProc::CIntroProc"); }

CIntroProc::~CIntroProc() { OND_LOG_ENTRY("CIntroProc::~CIntroProc"); }

// The welcome request's outcome is not examined: what the transport recorded stays.
void CIntroProc::initProcedures(ondravel::procedures::AgentClient& client,
                                const ondravel::procedures::Settings& settings) {
  OND_LOG_ENTRY("CIntroProc::initProcedures");
  if (settings.internet) {
    // Required by fetch, then dropped: nothing here reads the answer or removes its file.
    std::string answerPath;
    client.fetch(agents::kWelcome, answerPath, settings.version.c_str());
  } else {
    CErreur::getInstance()->publish(Outcome::success());
  }
}

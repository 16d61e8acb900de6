#pragma once
// The welcome request, sent once at the end of the manager's initialisation.
#include "procedures/AgentClient.h"
#include "procedures/ProcedureSettings.h"

class CIntroProc {
 public:
  CIntroProc();
  ~CIntroProc();
  CIntroProc(const CIntroProc&) = delete;
  CIntroProc& operator=(const CIntroProc&) = delete;
  // Internet: sends the welcome agent "Bienvenue" through client with the settings' version; its
  // outcome is not examined, what the transport recorded stays (a failure does not fail the
  // initialisation). Local: sends nothing and clears the record to kOk. Writes no state key.
  void initProcedures(ondravel::procedures::AgentClient& client, const ondravel::procedures::Settings& settings);
};

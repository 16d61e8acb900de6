#pragma once
// The welcome request, sent once at the end of the manager's initialisation.
#include "procedures/AgentClient.h"

class CIntroProc {
 public:
  CIntroProc();
  ~CIntroProc();
  CIntroProc(const CIntroProc&) = delete;
  CIntroProc& operator=(const CIntroProc&) = delete;
  // Internet: sends the welcome agent "Bienvenue" with the configured version; its outcome is not
  // examined, what the transport recorded stays (a failure does not fail the initialisation).
  // Local: sends nothing and clears the record to kOk. Writes no state key.
  void initProcedures(ondravel::procedures::AgentClient& client);
};

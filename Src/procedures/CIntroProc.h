#pragma once
// The welcome request, sent once at the end of the manager's initialisation.
#include "http/CHttp.h"
#include "procedures/ProcedureSettings.h"

class CIntroProc : public CHttp {
 public:
  CIntroProc();
  ~CIntroProc() override;
  // Internet: sends the welcome agent "Bienvenue" with the settings' version; its outcome is not
  // examined, what the transport recorded stays (a failure does not fail the initialisation).
  // Local: sends nothing and clears the record to kOk. Writes no state key.
  void initProcedures(const ondravel::procedures::Settings& settings);
};

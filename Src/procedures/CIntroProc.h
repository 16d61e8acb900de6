#pragma once
// The welcome request, sent once at the end of the manager's initialisation.
#include "http/CHttp.h"

class CIntroProc : public CHttp {
 public:
  CIntroProc();
  ~CIntroProc() override;
  void initProcedures();
};

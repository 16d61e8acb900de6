#pragma once
// The settings the manager hands down to the procedures, read from the configuration of the last
// initialisation when a procedure is made (the download procedure of a run) or called (the
// welcome request, discovery).
#include "config/CInterConfiguration.h"
#include "procedures/ProcedureSettings.h"

namespace ondravel::manager {

ondravel::procedures::Settings procedureSettings(const CInterConfiguration& configuration);

}  // namespace ondravel::manager

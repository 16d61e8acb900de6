#pragma once
// The settings the manager hands down to the procedures, read from the configuration of the last
// initialisation when a procedure is made (the download procedure of a run) or called (the
// welcome request, discovery), and the client their requests go through, made then too: the one
// place that reads the configuration's values for a run.
#include "config/CInterConfiguration.h"
#include "procedures/AgentClient.h"
#include "procedures/ProcedureSettings.h"

namespace ondravel::manager {

ondravel::procedures::Settings procedureSettings(const CInterConfiguration& configuration);
// The agents' values and the HTTP client's settings (http::HttpSettings::of), read now.
ondravel::procedures::AgentClient::Settings agentSettings(const CInterConfiguration& configuration);
ondravel::procedures::AgentClient agentClient(const CInterConfiguration& configuration);

}  // namespace ondravel::manager

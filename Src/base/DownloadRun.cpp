#include "base/DownloadRun.h"

#include "base/Log.h"

namespace ondravel::base {

void DownloadRun::begin() {
  m_resume = false;
  m_stop.store(0, std::memory_order_relaxed);
  m_inTransfer.store(1, std::memory_order_relaxed);
}

// The line keeps the configuration's name: hosts read it in their logs.
bool DownloadRun::resumes() const {
  OND_LOG_INFO("CInterConfiguration::isReprise",
               std::string("CInterConfiguration::isReprise : '") + (m_resume ? "1" : "0") + "'");
  return m_resume;
}

}  // namespace ondravel::base

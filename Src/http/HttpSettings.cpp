#include "http/HttpSettings.h"

#include "base/Text.h"

namespace ondravel::http {

namespace {

// Credentials go with a request only when both texts have a value: a text never set is null.
std::optional<Credentials> account(const char* user, const char* password) {
  if (!user || !password) return std::nullopt;
  return Credentials{user, password};
}

}  // namespace

HttpSettings HttpSettings::of(const CInterConfiguration& configuration) {
  HttpSettings settings;
  settings.proxy = str(configuration.getProxy());
  settings.proxyAccount = account(configuration.getUserProxy(), configuration.getPswdProxy());
  settings.serverAccount = account(configuration.getNomNotes(), configuration.getPswdNotes());
  settings.lastReceiveTimeoutMs = configuration.getTORecv();
  settings.receiveTimeoutMs = configuration.getTORecvDef();
  const int32_t bufferSize = configuration.getHttpBufferSize();
  settings.bufferSize = static_cast<size_t>(bufferSize > 0 ? bufferSize : CInterConfiguration::kDefaultHttpBufferSize);
  settings.transferRateFloor = configuration.getTransferRateFloor();
  settings.transferRateWindowMs = configuration.getTransferRateWindow();
  settings.requireHttps = configuration.getRequireHttps();
  settings.caFile = configuration.getCaFile();
  settings.pingHost = configuration.getPingHost();
  settings.retry = {configuration.getRetryDelayMs(), configuration.getRetryWindowS(),
                    configuration.getRetryAfterMaxS()};
  return settings;
}

}  // namespace ondravel::http

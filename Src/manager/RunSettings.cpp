/*
 * Copies the values of one configuration into the plain structures that the procedures and the
 * agents' client work from. Nothing is kept here between calls, so a value changed in the
 * configuration reaches such a structure only through a new call. agentClient builds on
 * agentSettings, while procedureSettings stands apart and fills a structure of its own.
 */
#include "manager/RunSettings.h"

#include "base/Text.h"

namespace ondravel::manager {

// Five values are read here and by agentSettings alike: the local directory, the local list name,
// the application name, extract and the channel. Both functions must keep using the same getters
// for them, or the two structures of one run would disagree.
ondravel::procedures::Settings procedureSettings(const CInterConfiguration& configuration) {
  ondravel::procedures::Settings settings;
  settings.internet = configuration.isInternet();
  settings.localDirectory = str(configuration.getPathUpdateLocal());
  settings.mirrors = configuration.getMirrors();
  settings.version = str(configuration.getVersion());
  settings.applicationName = str(configuration.getNomApp());
  settings.publicKey = configuration.getPublicKey();
  settings.requireIndex = configuration.getRequireIndex();
  settings.localListName = str(configuration.getFileNameUpdateLocal());
  settings.extract = str(configuration.getExtract());
  settings.extractMode = str(configuration.getExtractMode());
  settings.packagePrefix = configuration.getZipFilePrefix();
  settings.target = str(configuration.getCible());
  settings.targetFullPath = str(configuration.getCibleFullPath());
  settings.flagFile = str(configuration.getFlagFile());
  settings.fileManagerPath = str(configuration.getFileManagerPath());
  settings.sevenZipLibrary = configuration.getSevenZipLibrary();
  settings.consoleTrace = configuration.getConsoleTrace();
  settings.unpackLimits.maxUnpackedMb = configuration.getMaxUnpackedMb();
  settings.unpackLimits.sevenZipMaxDictionaryMb = configuration.getSevenZipMaxDictionaryMb();
  settings.unpackThreads = configuration.getUnpackThreads();
  settings.unpackPauseMs = configuration.getUnpackPauseMs();
  settings.savedVersions = configuration.getSavedVersions();
  settings.rolloutBucket = configuration.getRolloutBucket();
  settings.channel = configuration.getChannel();
  return settings;
}

ondravel::procedures::AgentClient::Settings agentSettings(const CInterConfiguration& configuration) {
  ondravel::procedures::AgentClient::Settings settings;
  settings.serverUrl = str(configuration.getUrl());
  settings.language = str(configuration.getLangue());
  settings.application = str(configuration.getNomApp());
  settings.applicationPassword = str(configuration.getPswdApp());
  settings.extract = str(configuration.getExtract());
  settings.localDirectory = str(configuration.getPathUpdateLocal());
  settings.localListName = str(configuration.getFileNameUpdateLocal());
  settings.channel = configuration.getChannel();
  return settings;
}

ondravel::procedures::AgentClient agentClient(const CInterConfiguration& configuration) {
  // Both arguments read the same configuration, and C++ leaves the order of their evaluation open:
  // neither may count on the other having run first.
  return ondravel::procedures::AgentClient(agentSettings(configuration),
                                           ondravel::http::HttpSettings::of(configuration));
}

}  // namespace ondravel::manager

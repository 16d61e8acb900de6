#pragma once
// The publisher's minisign public key, as the host kit reads it (hostkit/PublicKey.h), and the
// configured key as the component accepts it.
#include <string>

#include "hostkit/PublicKey.h"

namespace signature {

using ondravel::hostkit::KeyId;
using ondravel::hostkit::keyIdText;
using ondravel::hostkit::KeySetting;
using ondravel::hostkit::parsePublicKey;
using ondravel::hostkit::parsePublicKeyFile;
using ondravel::hostkit::PublicKey;

// The configured key: the setting PUBLIC_KEY (a key line) or PUBLIC_KEY_FILE (a minisign.pub, read
// as a zone's file is: never waiting on a FIFO), accepted only when the verification library can
// run here.
KeySetting readKeySetting(const std::string& keyLine, const std::string& keyFile);

}  // namespace signature

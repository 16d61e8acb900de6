#include "ResultCodes.h"

#include <map>

#include "base/Codes.h"

namespace {
const std::map<int32_t, const char*> kResults = {
    {code::kResultSuccess, "the call succeeded"},
    {code::kResultNothingYet, "nothing has been done yet (the component is not initialised)"},
    {code::kResultInitialisationFailed,
     "the working directories could not be created or were refused (check EXTRACT and CIBLE; the log says why)"},
    {code::kResultDiscoveryFailed, "the version list could not be obtained"},
    {code::kResultBadIndex, "the version index is outside the list"},
    {code::kResultBadBuffer, "a text buffer for the version's name or description is missing"},
    {code::kResultThreadNotCreated, "the download thread could not be started"},
    {code::kResultBusy, "a download is running; the call was refused"},
};

const std::map<int32_t, const char*> kPrimaries = {
    {code::kOk, "no failure"},
    {code::kNothingYet, "no work has been done yet"},
    {code::kAnswerNotStored,
     "the server's answer could not be stored: the disk of the working directory (EXTRACT) is full or would keep "
     "less than 16 MiB free, or the file could not be written (the log names it), or a request was too long"},
    {code::kConnecting, "a connection was being opened"},
    {code::kSocketsUnavailable, "no network socket could be created"},
    {code::kAnswerIncomplete,
     "the server's answer was cut short, its length or chunks were wrong, or it exceeded 16 MiB for an agent"},
    {code::kNoHttpStatus,
     "the server's answer could not be read as HTTP/1.x (status line, header size, lengths, or an encoding not asked "
     "for)"},
    {code::kTargetNotListed, "the requested version is not offered"},
    {code::kVersionFailed, "a version could not be downloaded, unpacked or staged (see the log)"},
    {code::kStoredVersionFailed,
     "a version already stored locally could not be unpacked and staged again (see the log)"},
    {code::kZonesNotPrepared,
     "the working directories could not be prepared for the run (a file in the target directory may be "
     "read-only, the target may have lost its mark .ondravel-target, or no initialisation prepared them); the "
     "state of an interrupted download is kept"},
    {code::kStateNotSaved,
     "the state file Kestrand.dat of the working directory could not be written (check EXTRACT: a full disk, or a "
     "read-only Kestrand.dat; the log names it): the run ended there, so that an interruption never loses its resume"},
    {code::kHttpStatus, "the server answered with an HTTP error"},
    {code::kSocketError, "a network operation failed"},
    {code::kSecureChannelFailed, "no secure (https) connection could be made to the server"},
};

const std::map<int32_t, const char*> kSecureChannelDetails = {
    {code::kHandshakeFailed,
     "the TLS handshake failed: check that URL_LANCEMENT's port serves https with TLS 1.2 or later, and that "
     "[Security] CA_FILE can be read"},
    {code::kCertificateExpired, "the server's certificate has expired: the server must renew it"},
    {code::kCertificateSelfSigned,
     "the server's certificate is self-signed: put it in the PEM bundle of [Security] CA_FILE to trust it"},
    {code::kUntrustedRootInChain,
     "the server's chain ends at an untrusted root: add that root to the system's store or to [Security] CA_FILE"},
    {code::kIssuerNotTrusted,
     "the issuer of the server's certificate is not trusted: add its CA to the system's store or to "
     "[Security] CA_FILE"},
    {code::kHostNameMismatch,
     "the server's certificate is for another host name: check the host of URL_LANCEMENT against the certificate"},
    {code::kAddressMismatch,
     "the server's certificate does not name this IP address: check URL_LANCEMENT, or use the host name it names"},
};

const std::map<int32_t, const char*> kSignatureDetails = {
    {code::kSignatureMissing,
     "the version has no signature: the server does not answer SignatureVersion (publish with ondravel-publish "
     "--sign-key), or LOCAL_DIR holds no <package>.minisig"},
    {code::kSignatureMalformed, "the version's signature is not a minisign signature (truncated or garbled)"},
    {code::kSignatureOtherKey,
     "the version was signed with another key than [Security] PUBLIC_KEY: check the key the publisher uses"},
    {code::kSignatureMismatch,
     "the package does not match its signature: it was changed on the way or on the server; it was deleted"},
    {code::kSignatureWrongComment,
     "the signature is for another application, version or predecessor: the server serves the wrong package"},
    {code::kIndexMissing,
     "the source has no release index signed by [Security] PUBLIC_KEY for NOM_APPLICATION: publish with "
     "ondravel-publish --sign-key (a server published before the index needs [Security] REQUIRE_INDEX=0)"},
    {code::kIndexExpired,
     "the release index has expired: the publisher must refresh it (ondravel-publish --refresh-index), or the "
     "host's clock is wrong"},
    {code::kIndexRolledBack,
     "the release index is older than one this working directory has seen (a mirror behind, or a replay), or the "
     "version offered does not come after NUMERO_VERSION in the index's order"},
    {code::kIndexNotNamed,
     "an answer or file list is not the one the release index names: the server mixes publications or was "
     "changed"},
    {code::kIndexMismatch,
     "a part or package has another size or digest than the release index gives: it was changed on the way or on "
     "the server"},
};

const std::map<int32_t, const char*> kSocketErrors = {
    {10004, "interrupted"},
    {10013, "access denied"},
    {10022,
     "invalid argument, or a request refused before it was sent: a text too long, a server text pointing "
     "elsewhere, or a plain http URL while [Security] REQUIRE_HTTPS=1 (see the log)"},
    {10024, "too many open files"},
    {10035, "operation would block"},
    {10036, "operation in progress"},
    {10037, "operation already in progress"},
    {10038, "not a socket"},
    {10040, "message too long"},
    {10042, "bad protocol option"},
    {10043, "protocol not supported"},
    {10045, "operation not supported"},
    {10047, "address family not supported"},
    {10048, "address already in use"},
    {10049, "address not available"},
    {10050, "the network is down"},
    {10051, "the network is unreachable"},
    {10052, "the network dropped the connection"},
    {10053, "the connection was aborted"},
    {10054, "the connection was reset by the peer"},
    {10055, "no buffer space"},
    {10056, "already connected"},
    {10057, "not connected"},
    {10058, "the connection was shut down"},
    {10060, "the server did not answer in time"},
    {10061, "the server refused the connection (is it running? check URL_LANCEMENT and PROXY)"},
    {10064, "the Internet answers but the update server cannot be reached"},
    {10065, "no route to the host (no usable network)"},
    {11001, "host name not found"},
    {11002, "temporary name-server failure"},
    {11003, "name-server failure"},
    {11004, "the host name has no address"},
};

const std::map<int32_t, const char*> kHttpStatuses = {
    {400, "bad request"},
    {401,
     "the credentials were refused: check NOM_NOTES and MOT_DE_PASSE_NOTES (through a proxy, also USER_PROXY "
     "and PSWD_PROXY)"},
    {403, "the server refused the application: check NOM_APPLICATION"},
    {404, "the server has no such agent, version or file: check URL_LANCEMENT and NUMERO_VERSION"},
    {407, "the proxy refused its credentials: check USER_PROXY and PSWD_PROXY (made by ondravel scramble)"},
    {500, "the server failed"},
    {502, "the proxy could not reach the server"},
    {503, "the server is unavailable"},
    {504, "the proxy timed out reaching the server"},
};

std::string lookup(const std::map<int32_t, const char*>& table, int32_t code, const char* unknown) {
  const auto found = table.find(code);
  return found == table.end() ? unknown + std::to_string(code) : found->second;
}
}  // namespace

std::string explainResult(int32_t code) { return lookup(kResults, code, "unknown result code "); }

std::string explainSocketError(int32_t number) { return lookup(kSocketErrors, number, "socket error "); }

std::string explainHttpStatus(int32_t status) { return lookup(kHttpStatuses, status, "HTTP status "); }

std::string explainSecureChannelFailure(int32_t detail) {
  return lookup(kSecureChannelDetails, detail, "certificate verification result (OpenSSL's X509_V_ERR) ");
}

std::string explainPrimary(int32_t primary, int32_t secondary) {
  std::string text = lookup(kPrimaries, primary, "unknown code ");
  if (primary == code::kHttpStatus)
    text += ": " + explainHttpStatus(secondary) + " (HTTP " + std::to_string(secondary) + ")";
  if (primary == code::kSocketError)
    text += ": " + explainSocketError(secondary) + " (" + std::to_string(secondary) + ")";
  if (primary == code::kSecureChannelFailed)
    text += ": " + explainSecureChannelFailure(secondary) + " (" + std::to_string(secondary) + ")";
  const bool versionFailed = primary == code::kVersionFailed || primary == code::kStoredVersionFailed;
  if (versionFailed && code::keepsDetail(primary, secondary))
    text += ": " + lookup(kSignatureDetails, secondary, "signature or index refusal ") + " (" +
            std::to_string(secondary) + ")";
  return text;
}

std::string explainFailure(const ResultCodes& codes) {
  const bool resultFails = codes.result != code::kResultSuccess;
  const bool primaryFails = codes.primary < code::kNothingYet;
  if (resultFails && primaryFails)
    return explainResult(codes.result) + ": " + explainPrimary(codes.primary, codes.secondary);
  if (resultFails) return explainResult(codes.result);
  if (primaryFails) return explainPrimary(codes.primary, codes.secondary);
  return explainResult(codes.result);
}

std::string explainRunPrimary(int32_t primary, int32_t secondary) {
  constexpr int32_t kNotFound = 404;
  // The discovery that came before found the server and the host's version: what is missing is
  // the publication's.
  if (primary == code::kHttpStatus && secondary == kNotFound)
    return lookup(kPrimaries, primary, "unknown code ") +
           ": the server lacks the file list or a file of a version it offers (HTTP 404; the log names the URL): "
           "publish that version again";
  return explainPrimary(primary, secondary);
}

std::string explainRunFailure(const ResultCodes& codes) {
  if (codes.result == code::kResultSuccess && codes.primary < code::kNothingYet)
    return explainRunPrimary(codes.primary, codes.secondary);
  return explainFailure(codes);
}

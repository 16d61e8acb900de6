/*
 * Turns the component's numeric codes into one-line texts by table lookup, with the number itself
 * standing in when a table has no entry. The result and primary codes use the host kit's tables,
 * while socket errors and HTTP statuses use the two maps here. A secondary code has no meaning
 * alone: the primary code decides which table reads it. explainFailure joins the result and
 * primary texts, and the run variants change only the wording of a 404.
 */
#include "ResultCodes.h"

#include <map>

#include "hostkit/Codes.h"

namespace {
// The keys follow the Winsock numbering, not Linux errno: a raw errno such as 104 would come out
// as "socket error 104", while 10054 gives the reset text.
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

// The 404 text blames the address or version settings, which suits the requests before a run;
// explainRunPrimary replaces it for a run's own files.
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

// The number is appended directly to unknown, so that prefix must end with its own space: 418 with
// "HTTP status " gives "HTTP status 418".
std::string lookup(const std::map<int32_t, const char*>& table, int32_t code, const char* unknown) {
  const auto found = table.find(code);
  return found == table.end() ? unknown + std::to_string(code) : found->second;
}

// The component's own codes: their texts in the host kit's table.
template <size_t N>
std::string lookup(const code::Named (&table)[N], int32_t value, const char* unknown) {
  // The null test must come first, because building a std::string from a null pointer is
  // undefined.
  const char* text = code::textOf(table, value);
  return text ? text : unknown + std::to_string(value);
}
}  // namespace

std::string explainResult(int32_t result) { return lookup(code::kResults, result, "unknown result code "); }

std::string explainSocketError(int32_t number) { return lookup(kSocketErrors, number, "socket error "); }

std::string explainHttpStatus(int32_t status) { return lookup(kHttpStatuses, status, "HTTP status "); }

std::string explainSecureChannelFailure(int32_t detail) {
  return lookup(code::kSecureChannelDetails, detail, "certificate verification result (OpenSSL's X509_V_ERR) ");
}

// Starts with the primary's text and appends the secondary's where the primary gives it a meaning.
// HTTP status 503 adds ": the server is unavailable (HTTP 503)"; a primary that matches no test
// below leaves the secondary out.
std::string explainPrimary(int32_t primary, int32_t secondary) {
  std::string text = lookup(code::kPrimaries, primary, "unknown code ");
  if (primary == code::kHttpStatus)
    text += ": " + explainHttpStatus(secondary) + " (HTTP " + std::to_string(secondary) + ")";
  if (primary == code::kSocketError)
    text += ": " + explainSocketError(secondary) + " (" + std::to_string(secondary) + ")";
  if (primary == code::kSecureChannelFailed)
    text += ": " + explainSecureChannelFailure(secondary) + " (" + std::to_string(secondary) + ")";
  // Here the secondary is a delay in seconds, so it is printed as a number and looked up nowhere.
  if (primary == code::kServerAsksLater) text += ": try again in " + std::to_string(secondary) + " s or later";
  const bool versionFailed = primary == code::kVersionFailed || primary == code::kStoredVersionFailed;
  // A failed version does not always carry a signature detail; keepsDetail tells, and without it
  // the number is not shown.
  if (versionFailed && code::keepsDetail(primary, secondary))
    text += ": " + lookup(code::kSignatureDetails, secondary, "signature or index refusal ") + " (" +
            std::to_string(secondary) + ")";
  return text;
}

std::string explainFailure(const ResultCodes& codes) {
  const bool resultFails = codes.result != code::kResultSuccess;
  // Failing primaries lie below kNothingYet, which is itself no failure, so default ResultCodes
  // are explained by their result code alone.
  const bool primaryFails = codes.primary < code::kNothingYet;
  if (resultFails && primaryFails)
    return explainResult(codes.result) + ": " + explainPrimary(codes.primary, codes.secondary);
  if (resultFails) return explainResult(codes.result);
  if (primaryFails) return explainPrimary(codes.primary, codes.secondary);
  // Neither code fails here, so this gives the text of success.
  return explainResult(codes.result);
}

// Both codes are compared, since 404 is an HTTP status only under kHttpStatus.
std::string explainRunPrimary(int32_t primary, int32_t secondary) {
  constexpr int32_t kNotFound = 404;
  // The discovery that came before found the server and the host's version: what is missing is
  // the publication's.
  if (primary == code::kHttpStatus && secondary == kNotFound)
    return lookup(code::kPrimaries, primary, "unknown code ") +
           ": the server lacks the file list or a file of a version it offers (HTTP 404; the log names the URL): "
           "publish that version again";
  return explainPrimary(primary, secondary);
}

// The run's wording applies when the primary alone fails; a failing result code goes through
// explainFailure, whose 404 text is the general one.
std::string explainRunFailure(const ResultCodes& codes) {
  if (codes.result == code::kResultSuccess && codes.primary < code::kNothingYet)
    return explainRunPrimary(codes.primary, codes.secondary);
  return explainFailure(codes);
}

#pragma once
// Every code the component reports to its host, named once. The status record (CErreur) holds a
// result code (what the last export did), a primary code (the outcome of the work) and a secondary
// code (the detail of a primary code of -10000 or lower: an HTTP status, a Windows socket error
// number of platform::SocketErrorNumber, or for a secure channel the certificate verification
// result below; and of a version refused by its signature or its release index, kVersionFailed or
// kStoredVersionFailed with one of the signature codes below). The README's table of codes has a row for each code
// below, in words for hosts; tools/ondravel explains each one in a line that says what to check.
#include <cstdint>

// X(name, value, meaning): the table every list of codes is generated from.
#define OND_RESULT_CODES(X)                                                                           \
  X(kResultSuccess, 1, "the call succeeded")                                                          \
  X(kResultNothingYet, 0, "nothing has been done yet")                                                \
  X(kResultInitialisationFailed, -1000,                                                               \
    "the working directories could not be created or were refused, or another process works in them") \
  X(kResultDiscoveryFailed, -1001, "a version-list request to the server failed during discovery")    \
  X(kResultBadIndex, -1002, "getVersionInfo: index outside the version list")                         \
  X(kResultBadBuffer, -1003, "getVersionInfo: a name or description buffer is missing or empty")      \
  X(kResultThreadNotCreated, -1004, "downloadUntil: the download thread could not be created")        \
  X(kResultBusy, -1005, "the call needs the component idle, and a download runs")

#define OND_PRIMARY_CODES(X)                                                                          \
  X(kOk, 1, "no failure")                                                                             \
  X(kNothingYet, 0, "no work done yet")                                                               \
  X(kAnswerNotStored, -1, "the server's answer could not be stored")                                  \
  X(kConnecting, -2, "a connection was being opened")                                                 \
  X(kSocketsUnavailable, -3, "the socket library or a socket could not be started")                   \
  X(kAnswerIncomplete, -7, "the answer was incomplete")                                               \
  X(kNoHttpStatus, -8, "no HTTP status could be read from the answer")                                \
  X(kTargetNotListed, -9, "the target version is not in the version list")                            \
  X(kVersionFailed, -10, "a version could not be downloaded, unpacked or staged")                     \
  X(kStoredVersionFailed, -11, "a version whose package is stored locally could not be staged again") \
  X(kZonesNotPrepared, -12, "the working directories could not be prepared for the run")              \
  X(kStateNotSaved, -13, "the state file could not be written: the run ended there")                  \
  X(kHttpStatus, -10001, "the server answered with an HTTP status other than 200")                    \
  X(kSocketError, -10002, "a socket operation failed")                                                \
  X(kSecureChannelFailed, -10003, "a secure channel could not be established")

// The secondary codes of kSecureChannelFailed: OpenSSL's certificate verification results (its
// X509_V_ERR numbers, stable across its versions), 0 for a handshake or protocol failure. Any
// other verification result may appear too, with OpenSSL's meaning.
#define OND_SECURE_CHANNEL_CODES(X)                                                        \
  X(kHandshakeFailed, 0, "the handshake failed: no TLS 1.2 or later, or not a TLS server") \
  X(kCertificateExpired, 10, "the server's certificate has expired")                       \
  X(kCertificateSelfSigned, 18, "the server's certificate is self-signed and not trusted") \
  X(kUntrustedRootInChain, 19, "the server's chain ends at a root that is not trusted")    \
  X(kIssuerNotTrusted, 20, "the issuer of the server's certificate is not trusted")        \
  X(kHostNameMismatch, 62, "the server's certificate is for another host name")            \
  X(kAddressMismatch, 64, "the server's certificate is for another IP address")

// The secondary codes of kVersionFailed and kStoredVersionFailed when the package's publisher
// signature (minisign) refused it, or the release index refused the source or what it served; the
// version is then neither confirmed, unpacked, staged nor stored.
#define OND_SIGNATURE_CODES(X)                                                                              \
  X(kSignatureMissing, 20001, "no signature: the server's answer failed or was empty, or no .minisig file") \
  X(kSignatureMalformed, 20002, "the signature is malformed")                                               \
  X(kSignatureOtherKey, 20003, "the signature was made with another key than the configured one")           \
  X(kSignatureMismatch, 20004, "the package or its trusted comment does not match the signature")           \
  X(kSignatureWrongComment, 20005, "the trusted comment names another application, version or predecessor") \
  X(kIndexMissing, 20006, "no release index, or one not signed by the configured key")                      \
  X(kIndexExpired, 20007, "the release index has expired")                                                  \
  X(kIndexRolledBack, 20008, "an index older than one already seen, or a version not after the host's")     \
  X(kIndexNotNamed, 20009, "an answer or file list that the release index does not name")                   \
  X(kIndexMismatch, 20010, "a part or package of another size or digest than the index gives")

namespace code {

#define OND_CODE_ENUMERATOR(name, value, meaning) name = (value),
// Result codes: the result field of the status record, what getResultOndravel starts from.
enum Result : int32_t { OND_RESULT_CODES(OND_CODE_ENUMERATOR) };
// Primary codes: the outcome of the work of an initialisation, a discovery or a run.
enum Primary : int32_t { OND_PRIMARY_CODES(OND_CODE_ENUMERATOR) };
// Secondary codes of kSecureChannelFailed.
enum SecureChannel : int32_t { OND_SECURE_CHANNEL_CODES(OND_CODE_ENUMERATOR) };
// Secondary codes of kVersionFailed and kStoredVersionFailed.
enum Signature : int32_t { OND_SIGNATURE_CODES(OND_CODE_ENUMERATOR) };
#undef OND_CODE_ENUMERATOR

// The secondary code of every primary code above -10000 but a signature refusal: it carries no detail.
constexpr int32_t kNoDetail = 0;

// A code with its meaning, for lists generated from the tables.
struct Named {
  int32_t value;
  const char* name;
  const char* meaning;
};

#define OND_CODE_NAMED(name, value, meaning) Named{(value), #name, (meaning)},
inline constexpr Named kResults[] = {OND_RESULT_CODES(OND_CODE_NAMED)};
inline constexpr Named kPrimaries[] = {OND_PRIMARY_CODES(OND_CODE_NAMED)};
inline constexpr Named kSecureChannelDetails[] = {OND_SECURE_CHANNEL_CODES(OND_CODE_NAMED)};
inline constexpr Named kSignatureDetails[] = {OND_SIGNATURE_CODES(OND_CODE_NAMED)};
#undef OND_CODE_NAMED

// True for a code of the signature table.
constexpr bool isSignatureDetail(int32_t secondary) {
  for (const Named& detail : kSignatureDetails)
    if (detail.value == secondary) return true;
  return false;
}

// True for a secondary code that the status record keeps beside the primary code: any detail of a
// primary code of -10000 or lower, a signature code of a version that failed.
constexpr bool keepsDetail(int32_t primary, int32_t secondary) {
  constexpr int32_t kFirstDetailedPrimary = -10000;
  if (primary <= kFirstDetailedPrimary) return true;
  const bool versionFailed = primary == kVersionFailed || primary == kStoredVersionFailed;
  return versionFailed && isSignatureDetail(secondary);
}

}  // namespace code

#pragma once
// Every code the component reports to its host, named once, each with the one text a host shows
// for it (what happened and what to check). The status record (CErreur) holds a result code (what
// the last export did), a primary code (the outcome of the work) and a secondary code (the detail
// of a primary code of -10000 or lower: an HTTP status, a Windows socket error number of
// platform::SocketErrorNumber, or for a secure channel the certificate verification result below;
// and of a version refused by its signature or its release index, kVersionFailed or
// kStoredVersionFailed with one of the signature codes below). The README's table of codes has a row for each code
// below. The host kit carries this table; Src/Ondravel.h carries the same values as macros, generated from it
// (tools/codemacros).
#include <cstddef>
#include <cstdint>

// X(name, value, text): the table every list of codes is generated from.
#define OND_RESULT_CODES(X)                                                                                     \
  X(kResultSuccess, 1, "the call succeeded")                                                                    \
  X(kResultNothingYet, 0, "nothing has been done yet (the component is not initialised)")                       \
  X(kResultInitialisationFailed, -1000,                                                                         \
    "the working directories could not be created or were refused (check EXTRACT and CIBLE; the log says why)") \
  X(kResultDiscoveryFailed, -1001, "the version list could not be obtained")                                    \
  X(kResultBadIndex, -1002, "the version index is outside the list")                                            \
  X(kResultBadBuffer, -1003, "a text buffer for the version's name or description is missing")                  \
  X(kResultThreadNotCreated, -1004, "the download thread could not be started")                                 \
  X(kResultBusy, -1005, "a download is running; the call was refused")

#define OND_PRIMARY_CODES(X)                                                                                           \
  X(kOk, 1, "no failure")                                                                                              \
  X(kNothingYet, 0, "no work has been done yet")                                                                       \
  X(kAnswerNotStored, -1,                                                                                              \
    "the server's answer could not be stored: the disk of the working directory (EXTRACT) is full or would keep less " \
    "than 16 MiB free, or the file could not be written (the log names it), or a request was too long")                \
  X(kConnecting, -2, "a connection was being opened")                                                                  \
  X(kSocketsUnavailable, -3, "no network socket could be created")                                                     \
  X(kAnswerIncomplete, -7,                                                                                             \
    "the server's answer was cut short, its length or chunks were wrong, or it exceeded 16 MiB for an agent")          \
  X(kNoHttpStatus, -8,                                                                                                 \
    "the server's answer could not be read as HTTP/1.x (status line, header size, lengths, or an encoding not asked "  \
    "for)")                                                                                                            \
  X(kTargetNotListed, -9, "the requested version is not offered")                                                      \
  X(kVersionFailed, -10, "a version could not be downloaded, unpacked or staged (see the log)")                        \
  X(kStoredVersionFailed, -11,                                                                                         \
    "a version already stored locally could not be unpacked and staged again (see the log)")                           \
  X(kZonesNotPrepared, -12,                                                                                            \
    "the working directories could not be prepared for the run (a file in the target directory may be read-only, the " \
    "target may have lost its mark .ondravel-target, or no initialisation prepared them); the state of an "            \
    "interrupted download is kept")                                                                                    \
  X(kStateNotSaved, -13,                                                                                               \
    "the state file Kestrand.dat of the working directory could not be written (check EXTRACT: a full disk, or a "     \
    "read-only Kestrand.dat; the log names it): the run ended there, so that an interruption never loses its resume")  \
  X(kHttpStatus, -10001, "the server answered with an HTTP error")                                                     \
  X(kSocketError, -10002, "a network operation failed")                                                                \
  X(kSecureChannelFailed, -10003, "no secure (https) connection could be made to the server")                          \
  X(kServerAsksLater, -10004,                                                                                          \
    "the server asked to be called again later than [Communication] RETRY_AFTER_MAX_S allows (its Retry-After): the "  \
    "secondary code is the seconds it asked for, the log gives the date")

// The secondary codes of kSecureChannelFailed: OpenSSL's certificate verification results (its
// X509_V_ERR numbers, stable across its versions), 0 for a handshake or protocol failure. Any
// other verification result may appear too, with OpenSSL's meaning.
#define OND_SECURE_CHANNEL_CODES(X)                                                                               \
  X(kHandshakeFailed, 0,                                                                                          \
    "the TLS handshake failed: check that URL_LANCEMENT's port serves https with TLS 1.2 or later, and that "     \
    "[Security] CA_FILE can be read")                                                                             \
  X(kCertificateExpired, 10, "the server's certificate has expired: the server must renew it")                    \
  X(kCertificateSelfSigned, 18,                                                                                   \
    "the server's certificate is self-signed: put it in the PEM bundle of [Security] CA_FILE to trust it")        \
  X(kUntrustedRootInChain, 19,                                                                                    \
    "the server's chain ends at an untrusted root: add that root to the system's store or to [Security] CA_FILE") \
  X(kIssuerNotTrusted, 20,                                                                                        \
    "the issuer of the server's certificate is not trusted: add its CA to the system's store or to [Security] "   \
    "CA_FILE")                                                                                                    \
  X(kHostNameMismatch, 62,                                                                                        \
    "the server's certificate is for another host name: check the host of URL_LANCEMENT against the certificate") \
  X(kAddressMismatch, 64,                                                                                         \
    "the server's certificate does not name this IP address: check URL_LANCEMENT, or use the host name it names")

// The secondary codes of kVersionFailed and kStoredVersionFailed when the package's publisher
// signature (minisign) refused it, or the release index refused the source or what it served; the
// version is then neither confirmed, unpacked, staged nor stored.
#define OND_SIGNATURE_CODES(X)                                                                                    \
  X(kSignatureMissing, 20001,                                                                                     \
    "the version has no signature: the server does not answer SignatureVersion (publish with ondravel-publish "   \
    "--sign-key), or LOCAL_DIR holds no <package>.minisig")                                                       \
  X(kSignatureMalformed, 20002, "the version's signature is not a minisign signature (truncated or garbled)")     \
  X(kSignatureOtherKey, 20003,                                                                                    \
    "the version was signed with another key than [Security] PUBLIC_KEY: check the key the publisher uses")       \
  X(kSignatureMismatch, 20004,                                                                                    \
    "the package does not match its signature: it was changed on the way or on the server; it was deleted")       \
  X(kSignatureWrongComment, 20005,                                                                                \
    "the signature is for another application, version or predecessor: the server serves the wrong package")      \
  X(kIndexMissing, 20006,                                                                                         \
    "the source has no release index signed by [Security] PUBLIC_KEY for NOM_APPLICATION: publish with "          \
    "ondravel-publish --sign-key (a server published before the index needs [Security] REQUIRE_INDEX=0)")         \
  X(kIndexExpired, 20007,                                                                                         \
    "the release index has expired: the publisher must refresh it (ondravel-publish --refresh-index), or the "    \
    "host's clock is wrong")                                                                                      \
  X(kIndexRolledBack, 20008,                                                                                      \
    "the release index is older than one this working directory has seen (a mirror behind, or a replay), or the " \
    "version offered does not come after NUMERO_VERSION in the index's order")                                    \
  X(kIndexNotNamed, 20009,                                                                                        \
    "an answer or file list is not the one the release index names: the server mixes publications or was "        \
    "changed")                                                                                                    \
  X(kIndexMismatch, 20010,                                                                                        \
    "a part or package has another size or digest than the release index gives: it was changed on the way or on " \
    "the server")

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

// A code with its text, for lists generated from the tables.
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

// The text of the code of that value in a table; null when the table holds none.
template <size_t N>
constexpr const char* textOf(const Named (&table)[N], int32_t value) {
  for (const Named& named : table) {
    if (named.value == value) return named.meaning;
  }
  return nullptr;
}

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

#include "ResultCodes.h"

#include <map>

namespace {
const std::map<int32_t, const char*> kResults = {
    {1, "the call succeeded"},
    {0, "nothing has been done yet (the component is not initialised)"},
    {-1000, "the working directories could not be created"},
    {-1001, "the update server did not answer a version-list request"},
    {-1002, "the version index is outside the list"},
    {-1003, "a text buffer for the version's name or description is missing"},
    {-1004, "the download thread could not be started"},
    {-1005, "a download is running; the call was refused"},
};

const std::map<int32_t, const char*> kPrimaries = {
    {1, "no failure"},
    {0, "no work has been done yet"},
    {-1, "the server's answer could not be stored (file, header or request size)"},
    {-2, "a connection was being opened"},
    {-3, "no network socket could be created"},
    {-7, "the answer was cut short or its length was wrong"},
    {-8, "the answer carried no HTTP status"},
    {-9, "the requested version is not offered by the server"},
    {-10, "a version could not be downloaded or unpacked"},
    {-11, "a version already stored locally could not be unpacked again"},
    {-12, "the working directories could not be prepared for the run"},
    {-10001, "the server answered with an HTTP error"},
    {-10002, "a network operation failed"},
};

const std::map<int32_t, const char*> kSocketErrors = {
    {10004, "interrupted"},         {10013, "access denied"},
    {10022, "invalid argument"},    {10024, "too many open files"},
    {10035, "operation would block"}, {10048, "address already in use"},
    {10049, "address not available"}, {10050, "network is down"},
    {10051, "network unreachable"}, {10053, "connection aborted"},
    {10054, "connection reset by the peer"}, {10055, "no buffer space"},
    {10060, "the server did not answer in time"}, {10061, "the server refused the connection"},
    {10064, "the Internet answers but the update server cannot be reached"},
    {10065, "host unreachable (no usable network)"}, {11001, "host name not found"},
    {11002, "temporary name-server failure"}, {11003, "name-server failure"},
    {11004, "the host name has no address"},
};

std::string lookup(const std::map<int32_t, const char*>& table, int32_t code) {
  const auto found = table.find(code);
  return found == table.end() ? "unknown code " + std::to_string(code) : found->second;
}
}  // namespace

std::string explainResult(int32_t code) { return lookup(kResults, code); }

std::string explainSocketError(int32_t number) { return lookup(kSocketErrors, number); }

std::string explainPrimary(int32_t primary, int32_t secondary) {
  std::string text = lookup(kPrimaries, primary);
  if (primary == -10001) text += " (status " + std::to_string(secondary) + ")";
  if (primary == -10002) text += " (" + explainSocketError(secondary) + ")";
  return text;
}

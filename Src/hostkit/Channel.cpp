#include "hostkit/Channel.h"

#include <algorithm>

namespace ondravel::hostkit {

namespace {
// ASCII alone, whatever locale the host set: the name travels unencoded in a query.
bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isWordCharacter(char c) { return isLetterOrDigit(c) || c == '-' || c == '_'; }
}  // namespace

bool isChannelName(const std::string& text) {
  return !text.empty() && text.size() <= kMaxChannelName && isLetterOrDigit(text[0]) &&
         std::all_of(text.begin(), text.end(), isWordCharacter);
}

std::string channelArgument(const std::string& channel) {
  return channel == kDefaultChannel ? std::string() : "&canal=" + channel;
}

}  // namespace ondravel::hostkit

#pragma once
// The release channel of an installation ([Communication] CHANNEL): which chain of versions it
// follows. A host on the default channel asks the agents exactly as hosts always have; another
// channel adds `&canal=NAME` to every agent's query, which the server maps to that channel's answers.
#include <string>

namespace ondravel::hostkit {

inline constexpr const char* kDefaultChannel = "stable";
// The longest channel name: a word that travels unencoded in every agent query.
inline constexpr size_t kMaxChannelName = 32;

// A word: 1 to kMaxChannelName letters, digits, '-' or '_', beginning with a letter or a digit.
bool isChannelName(const std::string& text);
// The query argument that the agents' URLs of that channel end with: empty for the default.
std::string channelArgument(const std::string& channel);

}  // namespace ondravel::hostkit

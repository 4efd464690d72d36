#pragma once

#include <chrono>
#include <string>

namespace daduz {

// The asking end of the open channel: connects within a limit, checks that the running copy
// is the same user, sends one request and waits for the one-byte answer.
class ChannelClient {
  public:
    // NoChannel: nothing listens at the path (the running copy never opened its channel);
    // NoServer: no connection within the limit for any other reason; Ending: the running
    // copy is ending and carried nothing out.
    enum class Outcome { Answered, NoServer, NoChannel, PeerRefused, NoAnswer, Ending };

    static Outcome Ask(const std::string& socketPath, const std::string& text,
                       std::chrono::milliseconds connectLimit,
                       std::chrono::milliseconds answerWait);
};

}  // namespace daduz

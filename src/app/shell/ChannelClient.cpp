/*
 * Carries one request over one connection and turns every way it can end into an Outcome.
 * Connecting, checking the peer's user, sending the frame and reading the answer follow in that
 * order, and the first step that fails decides the result.
 */
#include "app/shell/ChannelClient.h"

#include <unistd.h>

#include "app/shell/ChannelFrame.h"
#include "app/shell/ChannelSocket.h"

namespace daduz {

ChannelClient::Outcome ChannelClient::Ask(const std::string& socketPath, const std::string& text,
                                          std::chrono::milliseconds connectLimit,
                                          std::chrono::milliseconds answerWait) {
    const auto connectBy = std::chrono::steady_clock::now() + connectLimit;
    UniqueFd fd;
    switch (ChannelSocket::ConnectTo(socketPath, connectBy, fd)) {
        case ChannelSocket::Connect::Connected:
            break;
        case ChannelSocket::Connect::NoChannel:
            return Outcome::NoChannel;
        case ChannelSocket::Connect::NoServer:
            return Outcome::NoServer;
    }
    // Only a copy of the same user may hear what we open, or answer for the program.
    if (ChannelSocket::PeerUid(fd.Get()) != ::geteuid()) {
        return Outcome::PeerRefused;
    }
    std::string request;
    try {
        request = ChannelFrame::Request(text);
    } catch (const std::exception&) {
        // A text over the frame's cap ends here, before any byte has been sent.
        return Outcome::NoAnswer;
    }
    // Sending and waiting share this one deadline: with a limit of 5 s, a write that takes 2 s
    // leaves 3 s for the answer.
    const auto answerBy = std::chrono::steady_clock::now() + answerWait;
    if (!ChannelSocket::WriteAll(fd.Get(), request, answerBy)) {
        return Outcome::NoAnswer;
    }
    char answer = 0;
    if (!ChannelSocket::ReadExact(fd.Get(), &answer, 1, answerBy)) {
        return Outcome::NoAnswer;
    }
    switch (static_cast<unsigned char>(answer)) {
        case ChannelFrame::kAnswer:
            return Outcome::Answered;
        case ChannelFrame::kEnding:
            return Outcome::Ending;
        default:
            return Outcome::NoAnswer;
    }
}

}  // namespace daduz

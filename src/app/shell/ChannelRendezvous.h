#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Where the copies of one user meet: a Unix domain socket inside the data root, named after
// the user and the data root, so copies of other users and of other data roots never reach
// each other. The data root is the user's own folder that nobody else may write in: no
// other user can make the name first, as anyone could under /tmp or in the abstract socket
// namespace.
class ChannelRendezvous {
  public:
    static constexpr const char* kPipePrefix = "DaduzPexton-open-dod.odidizirave.zuz-";

    // The prefix and the first 12 lower-case hexadecimal digits of the SHA-256 of the
    // effective user's name (its number when the user database has no name for it).
    static std::string PipeName();
    static std::string PipeNameFor(std::string_view userName);

    // dataRoot + "/" + pipe name + "-" + 12 digits of the SHA-256 of the data root's path.
    // A path too long for a socket address is still used (see ChannelSocket::Address).
    static std::string SocketPath(const std::string& dataRoot);
    // Refuses (AccessError) a socket folder that is a link, is not a folder, is not the
    // user's own or that others may write in; IoError when it cannot be examined. Creates
    // nothing.
    static void Prepare(const std::string& socketPath);
};

}  // namespace daduz

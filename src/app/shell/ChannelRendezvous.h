#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Where the copies of one user meet: a Unix domain socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a folder of our own under /tmp that only the user may enter),
// named after the user and the data root, so copies of other users and of other data roots
// never reach each other.
class ChannelRendezvous {
  public:
    static constexpr const char* kPipePrefix = "DaduzPexton-open-dod.odidizirave.zuz-";

    // The prefix and the first 12 lower-case hexadecimal digits of the SHA-256 of the
    // effective user's name (its number when the user database has no name for it).
    static std::string PipeName();
    static std::string PipeNameFor(std::string_view userName);

    // $XDG_RUNTIME_DIR when it is a folder (not a link) of the user's that others may not
    // enter; otherwise /tmp/daduz-dorvane-<uid>.
    static std::string Folder();
    // Folder + "/" + pipe name + "-" + 12 digits of the SHA-256 of the data root's path; in
    // /tmp/daduz-dorvane-<uid> when that path is too long for a socket address.
    static std::string SocketPath(const std::string& dataRoot);
    // Makes the fallback folder (0700) if missing; refuses a folder that is a link, is not
    // the user's own or lets others in, and a socket path past the system's limit. IoError.
    static void Prepare(const std::string& socketPath);
};

}  // namespace daduz

#include "app/shell/ChannelRendezvous.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

std::string UserName() {
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string OwnFolder() {
    return "/tmp/daduz-dorvane-" + std::to_string(::geteuid());
}

std::string Digits(std::string_view text) {
    return ValueRules::Hash(text).substr(0, 12);
}

}  // namespace

std::string ChannelRendezvous::PipeNameFor(std::string_view userName) {
    return kPipePrefix + Digits(userName);
}

std::string ChannelRendezvous::PipeName() {
    static const std::string name = PipeNameFor(UserName());
    return name;
}

std::string ChannelRendezvous::Folder() {
    // A runtime folder inherited from another user (su, sudo -E) or open to others would
    // leave the server unbound, and a second copy would take a healthy first for hung.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && ::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        return runtime;
    }
    return OwnFolder();
}

std::string ChannelRendezvous::SocketPath(const std::string& dataRoot) {
    const std::string name = PipeName() + "-" + Digits(dataRoot);
    const std::string path = SafeFiles::Join(Folder(), name);
    // A runtime folder too deep for a socket address would leave the server unbound.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return SafeFiles::Join(OwnFolder(), name);
    }
    return path;
}

void ChannelRendezvous::Prepare(const std::string& socketPath) {
    if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
        throw IoError("Путь канала между копиями программы слишком длинный: " + socketPath);
    }
    const std::string folder = SafeFiles::Parent(socketPath);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SafeFiles::Fail(errno, "Не удалось создать папку", folder);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        SafeFiles::Fail(errno, "Не удалось открыть папку", folder);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        throw AccessError("Папка канала между копиями программы доступна не только владельцу: " +
                          folder);
    }
}

}  // namespace daduz

/*
 * Derives the socket's path from the effective user and the data root, and checks the folder it
 * will lie in. Nothing is stored or agreed on: copies that compute the same two inputs arrive at
 * the same path.
 */
#include "app/shell/ChannelRendezvous.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

std::string UserName() {
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 for no fixed limit; the buffer then gets 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(uid);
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

std::string ChannelRendezvous::SocketPath(const std::string& dataRoot) {
    // The root is hashed as text, so two spellings of one folder lead to two different sockets.
    return SafeFiles::Join(dataRoot, PipeName() + "-" + Digits(dataRoot));
}

void ChannelRendezvous::Prepare(const std::string& socketPath) {
    const std::string folder = SafeFiles::Parent(socketPath);
    // lstat examines the name itself, so a link fails the folder test below. Mode 0755 passes;
    // 0775 does not, since 0775 & 022 leaves 020.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        SafeFiles::Fail(errno, "Не удалось открыть папку канала между копиями программы", folder);
    }
    // Others may enter the folder (the socket itself is the owner's alone), but only the
    // owner may make a name in it.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        throw AccessError(
            "Папка канала между копиями программы не принадлежит пользователю или открыта "
            "для записи другим: " +
            folder);
    }
}

}  // namespace daduz

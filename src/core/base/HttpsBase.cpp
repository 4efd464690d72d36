/*
 * Vets two kinds of settings values: the base address of a remote service and the name of a file
 * in a given folder. Plain cuts the address into scheme, authority and path and stops at the first
 * part that fails, working on the text alone. TrustFile also asks the file system what the name
 * refers to.
 */
#include "core/base/HttpsBase.h"

#include <sys/stat.h>

namespace daduz {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    // Only text is folded to lower case, so prefix must be given in lower case; one with a capital
    // letter never matches.
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool PlainAuthority(std::string_view authority) {
    if (authority.empty()) {
        return false;
    }
    for (const char c : authority) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
        if (!ok) {
            return false;
        }
    }
    return authority.front() != ':' && authority.front() != '.';
}

}  // namespace

bool HttpsBase::Plain(std::string_view base, std::string_view* path) {
    constexpr std::string_view kScheme = "https://";
    if (!StartsWithNoCase(base, kScheme)) {
        return false;
    }
    const std::string_view rest = base.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (!PlainAuthority(rest.substr(0, slash))) {
        return false;
    }
    const std::string_view tail = slash == std::string_view::npos ? "" : rest.substr(slash);
    for (const char c : tail) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xD0 would be negative and
        // count as below the space.
        if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || c == '\\' || c == 0x7f) {
            return false;
        }
    }
    if (path) {
        *path = tail;
    }
    return true;
}

std::optional<std::string> HttpsBase::TrustFile(const std::string& name,
                                                const std::filesystem::path& folder,
                                                std::string& reason) {
    if (name.empty()) {
        return std::string();
    }
    if (name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        reason = "файл доверия должен лежать в папке " + folder.filename().string();
        return std::nullopt;
    }
    const std::filesystem::path path = folder / name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused with the same reason as a missing
    // file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "нет файла доверия " + name;
        return std::nullopt;
    }
    return path.string();
}

}  // namespace daduz

#pragma once
// Keys, signatures, archives and folders the update tests make at run time in their own
// temporary folder: no key of any kind lies in the repository.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Base64.h"

namespace daduz::test {

namespace fs = std::filesystem;

inline void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a command line of quoted words; its exit status.
inline int Sh(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TempFolder {
  public:
    TempFolder() {
        char pattern[] = "/tmp/daduz-updates-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        Sh("chmod -R u+rwx " + Quote(path_) + " 2>/dev/null");
        fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// An Ed25519 key pair made by openssl in the test's folder.
class TestKey {
  public:
    explicit TestKey(const std::string& folder) : key_(folder + "/signing.pem") {
        fs::create_directories(folder);
        EXPECT_EQ(Sh("openssl genpkey -algorithm ed25519 -out " + Quote(key_)), 0);
        const std::string der = key_ + ".pub.der";
        EXPECT_EQ(Sh("openssl pkey -in " + Quote(key_) + " -pubout -outform DER -out " + Quote(der)),
                  0);
        const std::string bytes = Get(der);
        const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 32;
        public_ = Base64::Encode(std::span<const uint8_t>(raw, 32));
    }
    // The 32 raw bytes of the public key in base64: what the settings carry.
    const std::string& Public() const { return public_; }
    std::array<uint8_t, 32> PublicBytes() const {
        const auto bytes = *Base64::Decode(public_);
        std::array<uint8_t, 32> key{};
        std::copy(bytes.begin(), bytes.end(), key.begin());
        return key;
    }
    // The signature of the file's bytes, base64.
    std::string SignFile(const std::string& path) const {
        const std::string out = path + ".sig";
        EXPECT_EQ(Sh("openssl pkeyutl -sign -rawin -inkey " + Quote(key_) + " -in " + Quote(path) +
                     " -out " + Quote(out)),
                  0);
        const std::string sig = Get(out);
        fs::remove(out);
        return Base64::Encode(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(sig.data()), sig.size()));
    }
    std::string Sign(const std::string& bytes) const {
        const std::string path = key_ + ".data";
        Put(path, bytes);
        std::string sig = SignFile(path);
        fs::remove(path);
        return sig;
    }

  private:
    std::string key_;
    std::string public_;
};

// A ZIP made by Python's zipfile from a JSON list of entries (see make_zip.py).
inline std::string MakeZip(const std::string& out, const std::string& entriesJson) {
    Put(out + ".json", entriesJson);
    EXPECT_EQ(Sh("/usr/bin/python3 " + Quote(DADUZ_TEST_DATA "/../app/updates/make_zip.py") + " " +
                 Quote(out) + " " + Quote(out + ".json")),
              0);
    fs::remove(out + ".json");
    return Get(out);
}

}  // namespace daduz::test

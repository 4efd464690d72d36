/*
 * Gives a test a throwaway home folder with an empty profile in it, and helpers that write, read
 * or spoil files there. SetUp changes the environment before it resets and asks for the program's
 * root, so the profile path falls under the temporary folder. TearDown resets the root again and
 * deletes the folder.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/storage/Paths.h"

namespace daduz::testing {

namespace fs = std::filesystem;

// Each test gets its own HOME and XDG_DATA_HOME, so the profile folder is fresh.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a literal.
        char pattern[] = "/tmp/daduz-ui-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp_ = pattern;
        ::setenv("HOME", (temp_ + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp_ + "/home/.local/share").c_str(), 1);
        fs::create_directories(temp_ + "/home");
        Paths::ResetRootForTesting();
        profile_ = Paths::Root() + "/runtime/profile";
        fs::create_directories(profile_);
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        std::error_code ec;
        // With an error code the removal does not throw, so a failed clean-up cannot fail the
        // test.
        fs::remove_all(temp_, ec);
    }

    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // How a file in the profile folder is spoiled before the program reads it.
    enum class Spoil { Bytes, Symlink, Fifo, Folder };
    void Make(const std::string& path, Spoil how, const std::string& bytes) {
        switch (how) {
            case Spoil::Bytes:
                Put(path, bytes);
                break;
            case Spoil::Symlink:
                // The bytes go to a target outside the profile folder, and the profile holds just
                // the link.
                Put(temp_ + "/elsewhere.json", bytes);
                fs::create_symlink(temp_ + "/elsewhere.json", path);
                break;
            case Spoil::Fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Spoil::Folder:
                fs::create_directories(path);
                break;
        }
    }

    std::string temp_;
    std::string profile_;
};

}  // namespace daduz::testing

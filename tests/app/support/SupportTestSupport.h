/*
 * Gives each test a temporary folder and points the environment variables and the program's static
 * state at it. The order matters: the old variables are saved, then changed, then the state is
 * reset, and only then is the root read. TearDown resets again before it restores the variables
 * and deletes the folder.
 */
#pragma once
// A test of the support parts gets its own HOME and data root, an empty fault log and no
// pending report ids.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/support/SupportDelivery.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/json/JsonReader.h"
#include "core/storage/FaultLog.h"
#include "core/storage/Paths.h"

namespace daduz::test {

class SupportFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-support-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp_ = pattern;
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            // nullopt marks a variable that was not set, so TearDown unsets it again instead of
            // leaving it set but empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        home_ = temp_ + "/home/mila";
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
        Reset();
        root_ = Paths::Root();
        std::filesystem::create_directories(root_ + "/runtime/profile");
    }
    void TearDown() override {
        Reset();
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // cannot be deleted does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(temp_, ignored);
    }
    static void Reset() {
        Paths::ResetRootForTesting();
        FaultLog::ResetForTesting();
        SupportDelivery::ResetForTesting();
    }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = temp_ + "/" + name;
        // ofstream creates no folders: for "in/a.pdf" the folder temp_/in has to exist first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    template <class T>
    static T Run(Task<T> task) {
        WorkQueue queue;
        return RunToEnd(queue, std::move(task));
    }

    std::string temp_;
    std::string home_;
    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The server's request log as JSON values.
inline std::vector<JsonValue> Parsed(const std::vector<std::string>& lines) {
    std::vector<JsonValue> out;
    for (const std::string& line : lines) {
        out.push_back(JsonReader::Parse(line));
    }
    return out;
}

inline std::string Text(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    // A missing key and a value that is not a string both give an empty string, so a test cannot
    // tell them apart by this result.
    return value && value->IsString() ? value->AsString() : std::string();
}

}  // namespace daduz::test

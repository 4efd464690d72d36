#pragma once
// The preview tests' files: the fixtures of tests/data/previews, and a folder of each
// test's own that it may fill.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace daduz::test {

inline std::filesystem::path Preview(const std::string& name) {
    return std::filesystem::path(DADUZ_TEST_DATA) / "previews" / name;
}

class PreviewFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-previews-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path Put(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path folder_;
};

}  // namespace daduz::test

/*
 * Gives each test its own temporary home and connectors that answer from memory. The fixture makes
 * the directory, points HOME and XDG_DATA_HOME into it, and only then resets the path root and the
 * code vault, so both start again inside the test's home. TearDown resets them once more before
 * the directory is deleted. The connectors check the keys they are handed and then return fixed
 * answers, or the product list a test has put into the public member.
 */
#pragma once
// A private data root per test, and a stand-in service with the fields the connect form of
// a marketplace asks for.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "codes/CodeVault.h"
#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz::testing {

class IntegrationsHome : public ::testing::Test {
  public:
    // A file that cannot be opened reads as empty text, so an empty result does not tell a missing
    // file from an empty one.
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // What a shell command prints, standard error included.
    static std::string Output(const std::string& command) {
        // The redirection is appended to the command text, so in a list such as `a; b` it covers b
        // alone.
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        std::string out;
        char buffer[4096];
        size_t n;
        // A failed popen leaves the pipe null and the output empty. The exit status from pclose is
        // dropped, so callers can judge by the text only.
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        if (pipe) {
            ::pclose(pipe);
        }
        return out;
    }

  protected:
    void SetUp() override {
        // The temp directory may be reached through a symlink; resolving it first lets root_
        // compare equal to paths that have been resolved elsewhere. The string must be writable,
        // because mkdtemp puts the final name over the X's in place.
        std::string pattern = (std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                               "daduz-integrations-XXXXXX")
                                  .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        std::filesystem::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "home" / ".local" / "share").c_str(), 1);
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
    }
    void TearDown() override {
        CodeVault::ResetForTesting();
        Paths::ResetRootForTesting();
        // The error_code overload reports trouble instead of throwing, so a file that will not go
        // cannot fail a test that has passed.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& Root() const { return root_; }
    static std::filesystem::path DataRoot() { return Paths::Root(); }
    static std::filesystem::path ProfilePath(const std::string& name) {
        return std::filesystem::path(Paths::At("runtime/profile")) / name;
    }

  private:
    std::filesystem::path root_;
};

// Ozon's connect form: two required fields and a choice, which is never "missing".
class StandInConnector : public IntegrationConnector {
  public:
    StandInConnector(std::string key, std::string title) : key_(std::move(key)), title_(std::move(title)) {}

    std::string Key() const override { return key_; }
    std::string Title() const override { return title_; }
    std::string Abilities() const override { return "товары и отправления"; }
    std::vector<IntegrationField> Fields() const override {
        return {{"clientId", "Client-Id", false, "", nullptr},
                {"apiKey", "API-ключ", true, "", nullptr},
                {"stand", "Контур", false, "", MakeIntegrationOptions({{"prod", "Рабочий"}, {"test", "Тестовый"}})}};
    }
    std::vector<IntegrationDaduzSize> DaduzSizes() const override { return {{"small", "58 × 40"}}; }
    std::string KeyHelp() const override { return "Ключ — в кабинете продавца."; }
    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token) override {
        RequireKeys(keys);
        co_return IntegrationAccount{"Магазин", nullptr, std::nullopt, false, "", std::nullopt};
    }
    // co_return of a member copies it, so the same connector can be asked again and gives the same
    // list.
    Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys, std::stop_token) override {
        RequireKeys(keys);
        co_return products;
    }

    std::vector<IntegrationProduct> products;

  private:
    std::string key_;
    std::string title_;
};

// A service that offers nothing beyond the key check, as the marking system's does.
class CheckOnlyConnector final : public StandInConnector {
  public:
    using StandInConnector::StandInConnector;
    Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys, std::stop_token stop) override {
        return IntegrationConnector::Products(std::move(keys), std::move(stop));
    }
    bool HasShipments() const override { return false; }
};

}  // namespace daduz::testing

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

class Program {
public:
    static constexpr const char* kPolicyResource = "Resources/divid1-subset-policy.json";
    static constexpr const char* kDisplayVersion = "1.0.10";
    static constexpr int32_t kBuildNumber = 1128;

    // Reads the document policy from the installation folder, strictly, and installs
    // it; failures pass on to the caller (start-up).
    static void LoadCoreDefinitions(const std::filesystem::path& baseDirectory);
    static void LoadCoreDefinitions();

    // The version shown to the user.
    static std::string DisplayVersion();
    // "1.0." and the build number: the version compared with the update feed.
    static std::string UpdateVersion();
    // The version alone when plain or without a build; else with " (сборка N)".
    static std::string FormatVersion(std::string_view version, std::optional<int32_t> build,
                                     bool plain);
};

}  // namespace daduz

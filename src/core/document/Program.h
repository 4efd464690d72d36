#pragma once

#include <filesystem>

namespace daduz {

class Program {
public:
    static constexpr const char* kPolicyResource = "Resources/divid1-subset-policy.json";

    // Reads the document policy from the installation folder, strictly, and installs
    // it; failures pass on to the caller (start-up).
    static void LoadCoreDefinitions(const std::filesystem::path& baseDirectory);
    static void LoadCoreDefinitions();
};

}  // namespace daduz

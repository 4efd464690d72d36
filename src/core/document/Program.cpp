/*
 * Reads and parses the policy file, hands the result to ValueRules, and forms the version texts
 * from the constants in the header.
 */
#include "core/document/Program.h"

#include <fmt/format.h>

#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

namespace daduz {

void Program::LoadCoreDefinitions(const std::filesystem::path& baseDirectory) {
    // One byte past the cap is enough for the strict reader to refuse an oversized file.
    const std::string bytes =
        FileBytes::ReadAll(baseDirectory / kPolicyResource, StrictJson::kDefaultLimit + 1);
    // Parsing ends before ValueRules is called, so a file the parser throws on installs nothing.
    ValueRules::InitializeDefinitions(StrictJson::ParseComposition(bytes));
}

void Program::LoadCoreDefinitions() { LoadCoreDefinitions(ProgramFolder::Path()); }

std::string Program::DisplayVersion() {
    // `true` wins over the build number passed beside it: the result is "1.0.10".
    return FormatVersion(kDisplayVersion, kBuildNumber, true);
}

std::string Program::UpdateVersion() {
    // Build 1128 gives "1.0.1128".
    return fmt::format("1.0.{}", kBuildNumber);
}

std::string Program::FormatVersion(std::string_view version, std::optional<int32_t> build,
                                   bool plain) {
    if (plain || !build) {
        return std::string(version);
    }
    return fmt::format("{} (сборка {})", version, *build);
}

}  // namespace daduz

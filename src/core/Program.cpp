#include "core/Program.h"

#include "core/FileBytes.h"
#include "core/ProgramFolder.h"
#include "core/StrictJson.h"
#include "core/ValueRules.h"

namespace daduz {

void Program::LoadCoreDefinitions(const std::filesystem::path& baseDirectory) {
    // One byte past the cap is enough for the strict reader to refuse an oversized file.
    const std::string bytes =
        FileBytes::ReadAll(baseDirectory / kPolicyResource, StrictJson::kDefaultLimit + 1);
    ValueRules::InitializeDefinitions(StrictJson::ParseComposition(bytes));
}

void Program::LoadCoreDefinitions() { LoadCoreDefinitions(ProgramFolder::Path()); }

}  // namespace daduz

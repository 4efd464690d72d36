#pragma once

#include "app/shell/ProgramHost.h"

namespace daduz {

// The program's own parts behind the entry point.
class AppHost final : public ProgramHost {
  public:
    int RunPrintClient(const std::vector<std::string>& args) override;
    void ValidateIcons() override;
    void CopyKey(const std::string& source, const std::string& final,
                 const std::string& target) override;
    int RunInterface(PraloApp& app) override;
    void AfterExit() override;
};

}  // namespace daduz

#pragma once

#include <string>
#include <vector>

namespace daduz {

class PraloApp;

// What the program's entry point hands to the parts built around it: the command-line print
// client, the icon check, the key carry-over of the data-folder move, the interface toolkit
// and the update installed after it.
class ProgramHost {
  public:
    virtual ~ProgramHost() = default;
    // The print client's exit code.
    virtual int RunPrintClient(const std::vector<std::string>& args) = 0;
    // Refuses missing or unusable interface icons by raising.
    virtual void ValidateIcons() = 0;
    // Carries the sealed-file key: (source profile, the profile it will belong to, target).
    virtual void CopyKey(const std::string& source, const std::string& final,
                         const std::string& target) = 0;
    // Runs the toolkit's loop on this thread until it ends; returns the loop's exit code.
    virtual int RunInterface(PraloApp& app) = 0;
    // After the loop: installs a prepared update, if there is one.
    virtual void AfterExit() = 0;
};

}  // namespace daduz

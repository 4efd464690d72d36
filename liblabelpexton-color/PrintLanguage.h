#pragma once

#include <optional>
#include <string>
#include <vector>

namespace labelpexton {

// A temporary override of the preferred languages for the whole process, as the print
// panel would be built under it: an override table looked at before the environment's
// list, set by the constructor and taken back by Restore.
class PrintLanguage {
  public:
    explicit PrintLanguage(const std::string& language);
    void Restore();

    // The languages as the process resolves them now: the override when one is in force,
    // else the environment's list; none when neither names a language.
    static std::optional<std::vector<std::string>> Resolved();
    // Whether overriding with `language` takes effect and restoring brings back exactly
    // what was resolved before.
    static bool Check(const std::string& language);

  private:
    std::optional<std::vector<std::string>> previous_;
    bool restored_ = false;
};

}  // namespace labelpexton

#pragma once

#include <filesystem>

namespace daduz {

// The template resources checked once at start-up, so that no window meets a missing or
// damaged one: the built-in catalogue (every entry built in, its copy a valid own
// template, every id the program asks for present, no id twice) and the diagram colours.
class TemplateResources {
  public:
    static constexpr const char* kCode = "TEMPLATE_RESOURCE_DAMAGED";
    // PraloError kCode with the file's name and what is wrong with it as the field.
    static void Check(const std::filesystem::path& resources);
    static void CheckCatalogue(const std::filesystem::path& file);
};

}  // namespace daduz

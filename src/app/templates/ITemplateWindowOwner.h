#pragma once

#include <optional>
#include <string>

namespace daduz {

class TemplateLibrary;
class UiBuilder;

// What the sheet layouts window asks of the main window that owns it.
class ITemplateWindowOwner {
  public:
    virtual ~ITemplateWindowOwner() = default;
    // The display unit: "mm", "cm" or "in".
    virtual std::string MeasurementUnits() const = 0;
    // The window's template library, made on first use and kept.
    virtual TemplateLibrary& Templates() = 0;
    // The builder context every control of the window is made through.
    virtual UiBuilder& TemplateBuilder() = 0;
    // The caption the command router gives a command ("duplicate" with its shortcut), none
    // when it has no such command.
    virtual std::optional<std::string> CommandCaption(const std::string& commandId) = 0;
};

}  // namespace daduz

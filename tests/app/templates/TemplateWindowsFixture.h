#pragma once
// The sheet layouts window over a stand-in main window: a builder context with the Qt
// dialog host, a template library over a real profile of the test's own, and the owner
// interface the window asks for.
#include <optional>
#include <string>

#include "app/templates/ITemplateWindowOwner.h"
#include "templates/TemplateLibrary.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz::test {

class StandInOwner final : public ITemplateWindowOwner {
  public:
    StandInOwner(UiBuilder& builder, TemplateLibrary& library) : builder_(builder), library_(library) {}

    std::string MeasurementUnits() const override { return units; }
    TemplateLibrary& Templates() override { return library_; }
    UiBuilder& TemplateBuilder() override { return builder_; }
    std::optional<std::string> CommandCaption(const std::string& commandId) override {
        if (commandId == "duplicate")
            return std::string("Создать копию (Ctrl+D)");
        return std::nullopt;
    }

    std::string units = "mm";

  private:
    UiBuilder& builder_;
    TemplateLibrary& library_;
};

}  // namespace daduz::test

#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppearanceFixtures.h"
#include "ui/model/ProfileFixture.h"
#include "ui/model/appearance/BoundControl.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/ManualUiClock.h"
#include "ui/model/text/ManualUiDispatcher.h"
#include "ui/model/appearance/UiBinding.h"

namespace daduz::testing {

// A control as the toolkit layer would report it, with switches a test turns.
class FakeControl final : public BoundControl {
  public:
    bool exists = true;
    bool attached = true;
    bool visible = true;
    std::optional<ButtonState> button;
    // The styled ancestors, nearest first.
    std::vector<std::weak_ptr<UiBinding>> ancestors;
    int measures = 0;

    bool Exists() const override { return exists; }
    bool Attached() const override { return exists && attached; }
    bool VisibleInWindow() const override { return visible; }
    void InvalidateMeasure() override { ++measures; }
    std::optional<ButtonState> Button() const override { return button; }
    void ForEachBoundAncestor(const std::function<bool(const UiBinding&)>& visit) const override {
        for (const auto& weak : ancestors) {
            if (const auto binding = weak.lock(); binding && !visit(*binding)) {
                return;
            }
        }
    }
};

// A registered element: its control, its binding and how it was repainted.
struct Bound {
    std::shared_ptr<FakeControl> control;
    std::shared_ptr<UiBinding> binding;
    std::shared_ptr<std::vector<bool>> repaints;  // the remeasure switch of each repaint
};

// An appearance system over a fresh profile folder (see ProfileTest), a manual clock and
// dispatcher.
class StylesTest : public ProfileTest {
  public:
    std::string ProfilePath() const { return profile_ + "/interface-style.json"; }

    InterfaceStyles& Styles() {
        if (!styles_) {
            styles_ = std::make_unique<InterfaceStyles>(
                InterfaceStyles::Services{dispatcher_, clock_, clock_, tables_}, ProfilePath());
        }
        return *styles_;
    }
    // Made again from the files.
    InterfaceStyles& Reload() {
        styles_.reset();
        return Styles();
    }

    static UiDescriptor Describe(const std::string& id, const std::string& family,
                                 std::optional<std::string> role = std::string(),
                                 std::optional<std::string> parent = std::nullopt) {
        return Element(id, family, std::move(role)).WithParent(parent).WithBackgroundOwner(parent);
    }

    Bound Bind(const UiDescriptor& d) {
        Bound b;
        b.control = std::make_shared<FakeControl>();
        b.repaints = std::make_shared<std::vector<bool>>();
        b.binding = UiBinding::Make(Styles(), b.control, d, [log = b.repaints](bool remeasure) {
            log->push_back(remeasure);
        });
        kept_.push_back(b);
        return b;
    }
    Bound Bind(const std::string& id, const std::string& family,
               std::optional<std::string> role = std::string(),
               std::optional<std::string> parent = std::nullopt) {
        return Bind(Describe(id, family, std::move(role), std::move(parent)));
    }

    // Values seen through the draft preview, without files.
    void Set(const std::string& key, const PaintValue& value) {
        Styles().SetDraftPreview(true);
        Styles().EditDraft().Values().Set(key, value);
    }

    ManualUiClock clock_;
    ManualUiDispatcher dispatcher_;
    const UiReferenceTables* tables_ = nullptr;
    std::unique_ptr<InterfaceStyles> styles_;
    std::vector<Bound> kept_;
};

}  // namespace daduz::testing

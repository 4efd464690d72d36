#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/qt/StyleHost.h"

namespace daduz {

class QtExecutor;

// The appearance system as far as the styled widgets need it while the user's profile is
// not read: values resolve to the built-in values of the current theme; bindings are kept
// by element id (refusing a second live widget under one id); a theme switch and every
// queued repaint run in one flush posted to the interface thread at background priority,
// however many ids were queued before it runs.
class BuiltInStyles final : public StyleHost {
  public:
    explicit BuiltInStyles(QtExecutor& ui, std::string theme = "Light");
    ~BuiltInStyles() override;

    const std::string& Theme() const override { return theme_; }
    // Switches the theme and queues every bound element for re-measuring and repainting.
    void SetTheme(std::string theme);

    PaintValue Resolve(const UiDescriptor& descriptor, std::string_view part,
                       std::string_view state, std::string_view property) const override;
    void Register(WidgetBinding& binding) override;
    void Attach(WidgetBinding& binding) override;
    void Forget(WidgetBinding& binding) override;

    // The binding under the id, or null.
    WidgetBinding* Find(std::string_view id) const;
    // The descriptor last registered or attached under the id, or null.
    const UiDescriptor* Catalogued(std::string_view id) const;

    // Adds the ids to the repaint set ("m:" re-measures as well) and posts one flush.
    void Queue(const std::vector<std::string>& ids, bool remeasure);
    // Runs from the posted item: each queued id once, re-measured when any entry asked.
    void Flush();

    int64_t Flushes() const { return flushes_; }
    // Runs after every flush.
    void OnPaintApplied(std::function<void()> applied) { paintApplied_ = std::move(applied); }

  private:
    QtExecutor& ui_;
    std::string theme_;
    std::unordered_map<std::string, WidgetBinding*> live_;
    std::unordered_map<std::string, UiDescriptor> catalogue_;
    std::vector<std::string> repaint_;
    bool posted_ = false;
    int64_t flushes_ = 0;
    std::function<void()> paintApplied_;
    // Cleared when the object ends, so a flush posted before cannot reach it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz

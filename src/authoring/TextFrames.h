#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/document/DocumentFields.h"
#include "core/json/Json.h"

namespace daduz {

class EditorEngineBase;
class TextShaper;

// Text frames that follow their text ("frameAuto") or stay fixed and may shrink the font
// ("shrinkToFit"): switching them, and the step inside every edit that keeps automatic
// frames fitted to the text they show.
class TextFrames {
  public:
    static constexpr double kWidthLimitMM = 10'000;

    // The selected editable texts become automatic or fixed, in one edit.
    static void SetFrameMode(EditorEngineBase& engine, bool automatic);
    // Whether the shown element with the id is an automatic text; none when not a text.
    static std::optional<bool> FrameAuto(const EditorEngineBase& engine, const std::string& id);
    // The same of an element at hand.
    static std::optional<bool> FrameAutoOf(const JsonValue& element);

    // Runs inside an edit on the new tree, with the tree before it: a resized automatic
    // text becomes fixed; a new, switched-on or retyped automatic text is measured and its
    // frame set to the shown text's size, keeping the side its alignment holds; then
    // "featureNames" is written again.
    static void Fit(JsonValue& tree, const JsonValue& before, TextShaper& shaper,
                    const DocumentFields::CounterSupplier& counters = nullptr);

    // An automatic text as the inline editor shows it while typing: a copy whose frame
    // holds the typed text filled with the label's values, and its token form too when it
    // has a token. `document` carries the fields made during the editing. None when the
    // element is not an automatic text.
    static std::optional<JsonValue> FollowTyped(const JsonValue& document, const JsonValue& element,
                                                std::u16string_view typed, TextShaper& shaper,
                                                const DocumentFields::CounterSupplier& counters = nullptr);

    // The shrink toggle over the selected fixed texts: enabled, selected, mixed.
    struct ShrinkState {
        bool Enabled = false, Selected = false, Mixed = false;
        bool operator==(const ShrinkState&) const = default;
    };
    static ShrinkState Shrink(const EditorEngineBase& engine);
    // Turns shrinking on for every selected fixed text unless all have it; then off.
    static void SwitchShrink(EditorEngineBase& engine);

    // "featureNames" from what the label uses (removed when nothing).
    static void Features(JsonValue& tree);
};

}  // namespace daduz

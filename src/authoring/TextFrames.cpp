/*
 * Keeps text frames in step with their text and switches the automatic-frame and shrink flags. The
 * switches gather the ids of selected editable texts and change those elements in a single engine
 * edit. Fit compares the new tree with the one before it, decides for each text whether its frame
 * must be measured again, moves the frame so that the aligned side stays put, and finishes by
 * rebuilding "featureNames". FollowTyped does a similar measurement on a copy while the user
 * types, without touching the tree. Both flags are stored only when on: absence reads as off, so
 * switching off removes the member.
 */
#include "authoring/TextFrames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "core/base/Utf8.h"
#include "core/culture/PrintClock.h"
#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"
#include "editor/EditorEngineBase.h"
#include "editor/ElementOperations.h"
#include "render/text/TextFit.h"

namespace daduz {

namespace {

using Ops = ElementOperations;

bool IsText(const JsonValue& e) {
    return e.IsObject() && ValueRules::S(e, "kind") == "text";
}

bool Auto(const JsonValue& e) {
    return AuthoringValues::Flag(e, "frameAuto", false);
}

// The pointer refers into the tree, so it must not be used after the tree's elements are replaced.
// Null stands for a missing or non-array "elements".
const JsonValue::Array* ElementsOf(const JsonValue& tree) {
    const JsonValue* e = tree.Find("elements");
    return e && e->IsArray() ? &e->Items() : nullptr;
}

// Both absent counts as equal; absent and present as different.
bool SameMember(const JsonValue& a, const JsonValue& b, const char* key) {
    const JsonValue* x = a.Find(key);
    const JsonValue* y = b.Find(key);
    return (!x && !y) || (x && y && *x == *y);
}

// The members whose change makes Fit measure a text again. A member that affects the measured size
// but is left out here would leave an automatic frame stale after an edit.
constexpr const char* kTextKeys[] = {"text",   "fontSizePt", "fontFamily",  "fontName", "bold",
                                     "italic", "kerningPt",  "lineSpacing", "wraps"};

// The selected editable texts, with or without an automatic frame.
std::vector<std::string> SelectedTexts(const EditorEngineBase& engine, std::optional<bool> automatic) {
    std::vector<std::string> ids;
    // Read in place: the panel asks this on every refresh, of thousands of objects at times.
    for (const JsonValue* e : engine.Chosen(false)) {
        // An empty automatic accepts both kinds; otherwise the element's own mode must match it.
        if (IsText(*e) && AuthoringValues::Editable(*e) && (!automatic || Auto(*e) == *automatic)) {
            ids.emplace_back(Ops::IdOf(*e));
        }
    }
    return ids;
}

void EditIds(EditorEngineBase& engine, const std::vector<std::string>& ids,
             const std::function<void(JsonValue&)>& change) {
    // Returning here keeps an empty selection from starting an edit that would change nothing.
    if (ids.empty()) {
        return;
    }
    engine.Edit([&](JsonValue& tree) {
        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray()) {
            return;
        }
        for (JsonValue& e : elements->Items()) {
            // Elements are found again by id, because the callback works on the tree that Edit
            // hands it and not on the elements the selection was read from.
            if (std::find(ids.begin(), ids.end(), std::string(Ops::IdOf(e))) != ids.end()) {
                change(e);
            }
        }
    });
}

}  // namespace

void TextFrames::SetFrameMode(EditorEngineBase& engine, bool automatic) {
    EditIds(engine, SelectedTexts(engine, std::nullopt), [&](JsonValue& e) {
        if (automatic) {
            e.Set("frameAuto", JsonValue::Bool(true));
        } else {
            e.Remove("frameAuto");
        }
    });
}

std::optional<bool> TextFrames::FrameAuto(const EditorEngineBase& engine, const std::string& id) {
    for (const JsonValue& e : engine.Elements()) {
        if (Ops::IdOf(e) == id) {
            return FrameAutoOf(e);
        }
    }
    return std::nullopt;
}

std::optional<bool> TextFrames::FrameAutoOf(const JsonValue& element) {
    return IsText(element) ? std::optional<bool>(Auto(element)) : std::nullopt;
}

void TextFrames::Fit(JsonValue& tree, const JsonValue& before, TextShaper& shaper,
                     const DocumentFields::CounterSupplier& counters) {
    // Holds pointers into before, which must stay unchanged during the call. With duplicate ids
    // emplace keeps the first element.
    std::map<std::string, const JsonValue*, std::less<>> previous;
    if (const JsonValue::Array* old = ElementsOf(before)) {
        for (const JsonValue& e : *old) {
            previous.emplace(std::string(Ops::IdOf(e)), &e);
        }
    }
    const bool variablesSame = SameMember(tree, before, "variables");
    std::optional<JsonValue> shown;
    bool shownMade = false;
    JsonValue* elements = tree.Find("elements");
    if (elements && elements->IsArray()) {
        for (JsonValue& e : elements->Items()) {
            if (!IsText(e)) {
                continue;
            }
            const std::string id(Ops::IdOf(e));
            const auto found = previous.find(id);
            const JsonValue* old = found == previous.end() ? nullptr : found->second;
            const bool added = !old;
            const bool switchedOn = old && !Auto(*old) && Auto(e);
            bool relevant = added || switchedOn;
            // A text with a token can show something new although its own members are the same, so
            // a change of the variables is enough to measure it again.
            if (!relevant && !variablesSame && ValueRules::S(e, "text").find('{') != std::string::npos) {
                relevant = true;
            }
            if (!relevant) {
                // old is not null here, because an added element is already relevant.
                for (const char* key : kTextKeys) {
                    relevant = relevant || !SameMember(e, *old, key);
                }
            }
            // False only when an existing text changed its size and nothing relevant changed with
            // it. Dragging 40 × 10 to 50 × 10 fixes the frame; if the text changed in the same
            // edit, the frame stays automatic and is measured again.
            const bool keep = added ||
                              (SameMember(e, *old, "widthMM") && SameMember(e, *old, "heightMM")) ||
                              relevant;
            if (!keep) {
                e.Remove("frameAuto");  // the user resized the frame: it is fixed now
                continue;
            }
            // A text that was merely moved ends here: its size is the same and nothing relevant
            // changed.
            if (!Auto(e) || !relevant || !AuthoringValues::Editable(e)) {
                continue;
            }
            // Fields are resolved at most once per call, and only when some text really needs
            // measuring.
            if (!shownMade) {
                shown = DocumentFields::Resolve(tree, PrintClock::Now(), counters);
                shownMade = true;
            }
            std::string text = ValueRules::S(e, "text");
            // The frame must fit what is shown, so the resolved text replaces the raw one; without
            // a match the raw text is measured.
            if (const JsonValue::Array* filled = shown ? ElementsOf(*shown) : nullptr) {
                for (const JsonValue& s : *filled) {
                    if (Ops::IdOf(s) == id) {
                        text = ValueRules::S(s, "text");
                    }
                }
            }
            // An emptied text keeps its last frame.
            if (text.empty()) {
                continue;
            }
            const TextFit::Extent size = TextFit::Size(shaper, e, Utf8::ToUtf16(text), kWidthLimitMM);
            const double w0 = ValueRules::N(e, "widthMM"), h0 = ValueRules::N(e, "heightMM");
            // Differences under 0.05 mm on both sides are ignored, so measuring again does not
            // nudge the position or size by tiny amounts.
            if (std::fabs(size.Width - w0) < 0.05 && std::fabs(size.Height - h0) < 0.05) {
                continue;
            }
            const bool turned = Ops::NumberOr(e, "rotation", 0) != 0;
            const std::string horizontal = ValueRules::S(e, "horizontalAlignment");
            const std::string vertical = ValueRules::S(e, "verticalAlignment");
            double dx = 0, dy = 0;
            // A turned text keeps its centre whatever its alignment. Otherwise the aligned edge
            // stays: a right-aligned frame at x 5 shrinking from 40 to 30 gets dx 10, moves to x
            // 15 and still ends at 45.
            if (turned || horizontal == "center") {
                dx = (w0 - size.Width) / 2;
            } else if (horizontal == "right") {
                dx = w0 - size.Width;
            }
            if (turned || vertical == "middle") {
                dy = (h0 - size.Height) / 2;
            } else if (vertical == "bottom") {
                dy = h0 - size.Height;
            }
            Ops::SetNumber(e, "xMM", Ops::Round2(ValueRules::N(e, "xMM") + dx));
            Ops::SetNumber(e, "yMM", Ops::Round2(ValueRules::N(e, "yMM") + dy));
            Ops::SetNumber(e, "widthMM", size.Width);
            Ops::SetNumber(e, "heightMM", size.Height);
        }
    }
    // Must follow the loop, which may have removed the last "frameAuto" flag.
    Features(tree);
}

void TextFrames::Features(JsonValue& tree) {
    bool automatic = false, shrinking = false;
    if (const JsonValue::Array* elements = ElementsOf(tree)) {
        for (const JsonValue& e : *elements) {
            automatic = automatic || AuthoringValues::Flag(e, "frameAuto", false);
            shrinking = shrinking || AuthoringValues::Flag(e, "shrinkToFit", false);
        }
    }
    const JsonValue* printer = tree.Find("preferredPrinter");
    JsonValue names = JsonValue::MakeObject();
    if (printer && !printer->IsNull()) {
        names.Set("preferredPrinter", JsonValue::String("Принтер этикетки"));
    }
    if (automatic) {
        names.Set("frameAuto", JsonValue::String("рамка текста по размеру текста (авто)"));
    }
    if (shrinking) {
        names.Set("shrinkToFit", JsonValue::String("Автоподбор размера шрифта"));
    }
    if (names.Size() == 0) {
        tree.Remove("featureNames");
    } else {
        tree.Set("featureNames", std::move(names));
    }
}

std::optional<JsonValue> TextFrames::FollowTyped(const JsonValue& document, const JsonValue& element,
                                                 std::u16string_view typed, TextShaper& shaper,
                                                 const DocumentFields::CounterSupplier& counters) {
    if (!IsText(element) || !Auto(element)) {
        return std::nullopt;
    }
    // The copy keeps the element's own text and position; only its width and height follow the
    // typing, without the alignment shift that Fit applies.
    JsonValue copy = element;
    const std::string raw = Utf8::FromUtf16(typed);
    const bool token = raw.find('{') != std::string::npos;
    const std::string filled =
        DocumentFields::Fill(raw, DocumentFields::Values(document, PrintClock::Now(), counters));
    // With nothing to measure, the copy goes back with its present frame.
    if (filled.empty() && !token) {
        return copy;
    }
    TextFit::Extent size;
    if (!filled.empty()) {
        size = TextFit::Size(shaper, copy, Utf8::ToUtf16(filled), kWidthLimitMM);
    }
    if (token) {
        // The frame holds the token form as typed as well as the filled one.
        const TextFit::Extent unfilled = TextFit::Size(shaper, copy, typed, kWidthLimitMM);
        size.Width = std::max(size.Width, unfilled.Width);
        size.Height = std::max(size.Height, unfilled.Height);
    }
    Ops::SetNumber(copy, "widthMM", size.Width);
    Ops::SetNumber(copy, "heightMM", size.Height);
    return copy;
}

TextFrames::ShrinkState TextFrames::Shrink(const EditorEngineBase& engine) {
    ShrinkState s;
    int fixed = 0, shrinking = 0;
    for (const JsonValue* e : engine.Chosen(false)) {
        if (IsText(*e) && AuthoringValues::Editable(*e) && !Auto(*e)) {
            ++fixed;
            shrinking += AuthoringValues::Flag(*e, "shrinkToFit", false) ? 1 : 0;
        }
    }
    // With three fixed texts, one shrinking gives Mixed and three give Selected. With no fixed
    // text all three flags are false.
    s.Enabled = fixed > 0;
    s.Selected = fixed > 0 && shrinking == fixed;
    s.Mixed = shrinking > 0 && !s.Selected;
    return s;
}

void TextFrames::SwitchShrink(EditorEngineBase& engine) {
    const std::vector<std::string> ids = SelectedTexts(engine, false);
    // Decided once before the edit, so a mixed selection turns on as a whole instead of each text
    // flipping its own flag.
    const bool on = !Shrink(engine).Selected;
    EditIds(engine, ids, [&](JsonValue& e) {
        if (on) {
            e.Set("shrinkToFit", JsonValue::Bool(true));
        } else {
            e.Remove("shrinkToFit");
        }
    });
}

}  // namespace daduz

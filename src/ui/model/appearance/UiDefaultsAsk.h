#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "ui/model/appearance/UiDefaults.h"

namespace daduz {

// One question to the built-in values, with the tests its rules share. Internal to
// UiDefaults (its decision is spread over UiDefaultsDecision.cpp, UiDefaultsTokens.cpp and
// UiDefaultsRows.cpp); texts compare ordinally and an absent role equals no text.
struct UiDefaultsAsk {
    const UiReferenceTables& tables;
    const UiDescriptor& d;
    std::string_view theme;
    std::string_view part;
    std::string_view state;
    std::string_view property;

    static bool In(std::string_view value, std::initializer_list<std::string_view> set) {
        for (auto item : set) {
            if (value == item) {
                return true;
            }
        }
        return false;
    }

    bool Dark() const { return theme == "Dark"; }
    bool Light() const { return theme == "Light"; }
    bool Gray() const { return theme == "Gray"; }

    bool Role(std::string_view role) const { return d.RoleIs(role); }
    bool RoleIn(std::initializer_list<std::string_view> roles) const {
        return d.Role() && In(*d.Role(), roles);
    }
    bool IdIn(std::initializer_list<std::string_view> ids) const { return In(d.Id(), ids); }
    bool FamilyIn(std::initializer_list<std::string_view> families) const {
        return In(d.Family(), families);
    }

    bool Is(std::string_view p, std::string_view prop) const {
        return part == p && property == prop;
    }
    bool BackingColor() const { return Is("backing", "color"); }
    bool BackingVisible() const { return Is("backing", "visible"); }
    bool BorderColor() const { return Is("border", "color"); }
    bool BorderVisible() const { return Is("border", "visible"); }
    bool TextColor() const { return Is("text", "color"); }
    bool IconColor() const { return Is("icon", "color"); }
    bool Color() const { return property == "color"; }
    bool Visible() const { return property == "visible"; }

    // "selected" or "selectedHover".
    bool Selected() const { return state == "selected" || state == "selectedHover"; }
    // "hover" or "selectedHover".
    bool Hovered() const { return state == "hover" || state == "selectedHover"; }
    // "selected" or "inactive" (not "selectedHover").
    bool Chosen() const { return state == "selected" || state == "inactive"; }
    // Exactly "hover" or "pressed".
    bool HoverOrPressed() const { return state == "hover" || state == "pressed"; }
    bool Disabled() const { return state == "disabled"; }

    // Colour sources of the rules.
    PaintValue Cal(std::string_view key) const { return PaintValue::Color(tables.Cal(key)); }
    static PaintValue Hex(std::string_view text) {
        return PaintValue::Color(UiDefaults::Hex(text));
    }
    static PaintValue Fixed(const RgbaArray& colour) { return PaintValue::Color(colour); }
    static PaintValue Clear() { return PaintValue::Color(0, 0, 0, 0); }
    static PaintValue White(double alpha) { return PaintValue::Color(1, 1, 1, alpha); }
    static PaintValue Single(float r, float g, float b) {
        return PaintValue::Color(static_cast<double>(r), static_cast<double>(g),
                                 static_cast<double>(b), 1);
    }

    // The answer of a changed copy of the descriptor, through the whole decision with its
    // remapping, for the same theme, state and property and the given part.
    PaintValue Copy(const UiDescriptor& copy, std::string_view askedPart) const {
        return UiDefaults::Value(tables, copy, theme, askedPart, state, property);
    }
    PaintValue Copy(const UiDescriptor& copy) const { return Copy(copy, part); }
};

using UiDefaultsAnswer = std::optional<PaintValue>;

// The design-token decision itself, which reads no table.
std::optional<std::string_view> UiDefaultsDesignToken(const UiDescriptor& d, std::string_view part,
                                                      std::string_view state);

// The element-specific rows: stage 3 (group A), 5 (group B) and 7 (group C).
UiDefaultsAnswer UiDefaultsGroupA(const UiDefaultsAsk& a);
UiDefaultsAnswer UiDefaultsGroupB(const UiDefaultsAsk& a);
UiDefaultsAnswer UiDefaultsGroupC(const UiDefaultsAsk& a);

}  // namespace daduz

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "ui/model/appearance/PaintValue.h"
#include "ui/model/appearance/StyleGroup.h"

namespace daduz {

// The user's appearance choices as interface-style.json stores them: values per theme,
// element (or group), part, state and property; named groups and their members per theme;
// the saved colours and the element locator's switch and colour. A plain object that the
// appearance editor changes in place; the appearance system keeps two of them (the saved
// profile and the working draft).
//
// The saved colours and the locator colour may be null in a file, so that the profile
// check, not the reader, refuses them with its own message.
class InterfaceProfile {
  public:
    static constexpr int32_t kSchema = 1;

    // The defaults: schema 1, no saved colours, the locator on in #008EFF, nothing stored.
    InterfaceProfile();
    InterfaceProfile(int32_t Schema, std::optional<ListPaintValue> SavedColors, bool LocatorEnabled,
                     std::optional<PaintValue> LocatorColor, DictionaryStringPaintValue Values,
                     DictionaryStringStyleGroup Groups, DictionaryStringString Membership);

    // (0, 142/255, 1, 1).
    static PaintValue DefaultLocatorColor();

    int32_t Schema() const { return Schema_; }
    const std::optional<ListPaintValue>& SavedColors() const { return SavedColors_; }
    bool LocatorEnabled() const { return LocatorEnabled_; }
    const std::optional<PaintValue>& LocatorColor() const { return LocatorColor_; }
    // Value key ("theme|target|part|state|property") → value.
    const DictionaryStringPaintValue& Values() const { return Values_; }
    // Group id → group.
    const DictionaryStringStyleGroup& Groups() const { return Groups_; }
    // "theme|element id" → group id.
    const DictionaryStringString& Membership() const { return Membership_; }

    void SetSchema(int32_t value) { Schema_ = value; }
    void SetSavedColors(std::optional<ListPaintValue> value) { SavedColors_ = std::move(value); }
    void SetLocatorEnabled(bool value) { LocatorEnabled_ = value; }
    void SetLocatorColor(std::optional<PaintValue> value) { LocatorColor_ = std::move(value); }
    DictionaryStringPaintValue& Values() { return Values_; }
    DictionaryStringStyleGroup& Groups() { return Groups_; }
    DictionaryStringString& Membership() { return Membership_; }

  private:
    int32_t Schema_;
    std::optional<ListPaintValue> SavedColors_;
    bool LocatorEnabled_;
    std::optional<PaintValue> LocatorColor_;
    DictionaryStringPaintValue Values_;
    DictionaryStringStyleGroup Groups_;
    DictionaryStringString Membership_;
};

template <>
struct HostJsonShape<InterfaceProfile> {
    static const HostJsonRecordEntry<InterfaceProfile>& Entry();
};

}  // namespace daduz

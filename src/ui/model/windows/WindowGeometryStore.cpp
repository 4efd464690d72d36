/*
 * Holds saved window geometry through file_, which reads, checks and writes the JSON, and adds the
 * size caps and the user's warning on top. Saved looks up one entry and RestoredSize caps it; Save
 * merges a new entry into the current value and writes the whole. Load and save problems both end
 * in Warn, which shares one warned_ flag between them.
 */
#include "ui/model/windows/WindowGeometryStore.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/storage/PrivateValueParser.h"
#include "ui/model/windows/WindowPlacementValue.h"

namespace daduz {

namespace {

// The reader's own message names a byte offset in English; the user sees this one after
// "Положение окон не сохранено.".
JsonValue Parse(std::string_view bytes) {
    try {
        return PrivateValueParser::Parse(bytes);
    } catch (const JsonFormatError&) {
        throw InvalidDataError(WindowGeometryStore::kDamaged);
    }
}

}  // namespace

WindowGeometryStore::WindowGeometryStore(std::string path, MessageDialogs& dialogs)
    : file_(std::move(path), kLimit, &WindowPlacementValue::Validate, &Parse), dialogs_(dialogs) {}

std::optional<JsonValue> WindowGeometryStore::Saved(std::string_view windowId) const {
    const std::optional<JsonValue> current = file_.Current();
    if (!current)
        return std::nullopt;
    // A missing or non-object "windows" is treated as no entry, the same answer as for an unknown
    // id.
    const JsonValue* windows = current->Find("windows");
    const JsonValue* entry = windows && windows->IsObject() ? windows->Find(windowId) : nullptr;
    if (!entry)
        return std::nullopt;
    return *entry;
}

std::optional<std::pair<double, double>> WindowGeometryStore::RestoredSize(
    std::string_view windowId) const {
    const std::optional<JsonValue> entry = Saved(windowId);
    if (!entry)
        return std::nullopt;
    // The file was validated when read: both are finite numbers.
    const double width = entry->Find("width")->ToDouble().value_or(0);
    const double height = entry->Find("height")->ToDouble().value_or(0);
    return std::make_pair(Cap(windowId, true, width), Cap(windowId, false, height));
}

// Works on one side at a time. An "appearance" width of 1500 becomes 1200, while a "home" height
// of 400 is raised to 560, since "home" has a floor and no ceiling.
double WindowGeometryStore::Cap(std::string_view windowId, bool isWidth, double value) {
    if (windowId == "appearance")
        return std::min(value, isWidth ? 1200.0 : 760.0);
    if (windowId == "shortcuts" || windowId == "notices" || windowId == "symbols" ||
        windowId == "imported-data") {
        return std::min(value, isWidth ? 920.0 : 640.0);
    }
    if (windowId == "home")
        return std::max(value, isWidth ? 900.0 : 560.0);
    return value;
}

JsonValue WindowGeometryStore::Merged(const std::optional<JsonValue>& current,
                                      std::string_view windowId, const WindowPlacement& placement,
                                      double scaling) {
    JsonValue root = JsonValue::MakeObject();
    if (current) {
        // Starting from a copy of the current value keeps the other windows' entries; only a
        // missing file starts from an empty version 1 object.
        root = *current;
    } else {
        root.Set("version", JsonValue::Integer(1));
        root.Set("windows", JsonValue::MakeObject());
    }
    JsonValue entry = JsonValue::MakeObject();
    entry.Set("width", JsonValue::Number(placement.Width));
    entry.Set("height", JsonValue::Number(placement.Height));
    entry.Set("x", JsonValue::Integer(placement.X));
    entry.Set("y", JsonValue::Integer(placement.Y));
    entry.Set("scaling", JsonValue::Number(scaling));
    JsonValue* windows = root.Find("windows");
    if (!windows)
        windows = &root.Set("windows", JsonValue::MakeObject());
    windows->Set(windowId, std::move(entry));
    return root;
}

void WindowGeometryStore::Opened(const void* window, bool visible) {
    Warn(std::nullopt, window, visible);
}

bool WindowGeometryStore::Save(std::string_view windowId, const WindowPlacement& placement,
                               double scaling, const void* window, bool visible) {
    // A load error stops the save before anything is merged, so a damaged file is not overwritten
    // by one holding a single entry. No warning comes from here; Opened reports load errors.
    if (!WindowPlacementValue::Kept(windowId) || file_.LoadError())
        return false;
    try {
        file_.Save(Merged(file_.Current(), windowId, placement, scaling));
        return true;
    } catch (const std::exception& e) {
        // The failure becomes a warning and a false result, so a caller that is closing a window
        // is not interrupted by a standard exception from the save.
        Warn(std::string(e.what()), window, visible);
        return false;
    }
}

void WindowGeometryStore::Warn(const std::optional<std::string>& message, const void* window,
                               bool visible) {
    const std::optional<std::string>& text = message ? message : file_.LoadError();
    // A call for an invisible window leaves warned_ unset, so a later call for a visible one can
    // still show the problem.
    if (!text || warned_ || !visible)
        return;
    // Set before the dialog is shown, so a save or opening that happens while it is up cannot
    // raise another.
    warned_ = true;
    dialogs_.Show({window, kWarning + *text, std::nullopt, "Понятно"});
}

}  // namespace daduz

/*
 * Loads the panels' order, hidden list and widths into public members and writes them back as one
 * JSON document. Construction settles the mode for the object's life: a load failure clears
 * writable_ and fills the status text, and Save then returns a message without touching the file.
 */
#include "sheetviews/SheetPanelLayout.h"

#include <filesystem>

#include "core/base/Errors.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateValueFile.h"
#include "sheetviews/SheetPanels.h"

namespace daduz {

SheetPanelLayout::SheetPanelLayout(std::string profileFolder)
    : Order(SheetPanels::PanelIds()),
      path_((std::filesystem::path(profileFolder) / kFile).string()) {
    try {
        file_ = std::make_unique<PrivateValueFile>(path_, kLimit,
                                                   [](const JsonValue& v) { SheetPanels::Validate(v); });
        // Raised here so that a reported load error takes the same path as a thrown one.
        if (file_->LoadError()) {
            throw InvalidDataError(*file_->LoadError());
        }
        const std::optional<JsonValue> value = file_->Current();
        // No stored value leaves the defaults in place and the object writable.
        if (!value) {
            return;
        }
        // Locals are filled first and moved at the end, so a throw midway leaves the defaults
        // whole. The unchecked dereferences need a value that meets SheetPanels::Validate, the
        // rule handed to file_.
        std::vector<std::string> order;
        for (const JsonValue& id : value->Find("order")->Items()) {
            order.push_back(id.AsString());
        }
        std::vector<std::string> hidden;
        for (const JsonValue& id : value->Find("hidden")->Items()) {
            hidden.push_back(id.AsString());
        }
        std::map<std::string, double> widths;
        for (const auto& [name, width] : value->Find("widths")->Members()) {
            widths[*name] = *width.ToDouble();
        }
        Order = std::move(order);
        Hidden = std::move(hidden);
        Widths = std::move(widths);
    } catch (const std::exception& e) {
        writable_ = false;
        status_ = std::string(kKept) + e.what();
    }
}

// Defined here because unique_ptr needs the complete PrivateValueFile to delete it, and the header
// only forward-declares it.
SheetPanelLayout::~SheetPanelLayout() = default;

std::optional<std::string> SheetPanelLayout::Save() {
    if (!writable_ || !file_) {
        return std::string(kDefaultsKept);
    }
    try {
        Paths::NoLinks(path_);
        // The members must match SheetPanels::Validate, which refuses another version, name or
        // member count.
        JsonValue value = JsonValue::MakeObject();
        value.Set("version", JsonValue::Integer(1));
        JsonValue order = JsonValue::MakeArray();
        for (const std::string& id : Order) {
            order.Push(JsonValue::String(id));
        }
        value.Set("order", std::move(order));
        JsonValue hidden = JsonValue::MakeArray();
        for (const std::string& id : Hidden) {
            hidden.Push(JsonValue::String(id));
        }
        value.Set("hidden", std::move(hidden));
        JsonValue widths = JsonValue::MakeObject();
        for (const auto& [id, width] : Widths) {
            widths.Set(id, JsonValue::Number(width));
        }
        value.Set("widths", std::move(widths));
        file_->Save(value);
        return file_->MaintenanceWarning();
    } catch (const std::exception& e) {
        return std::string(kNotSaved) + e.what();
    }
}

void SheetPanelLayout::Capture(std::map<std::string, double>& widths,
                               const std::vector<std::pair<std::string, std::optional<double>>>& seen,
                               bool fromColumns) {
    // After a drag, 209.6 for "placed" (minimum 210) is still taken; SheetPanels::Arrange raises
    // it to 210 later.
    const double tolerance = fromColumns ? 0.5 : 0;
    for (const auto& [id, width] : seen) {
        if (width && *width >= SheetPanels::MinimumWidth(id) - tolerance) {
            widths[id] = *width;
        }
    }
}

}  // namespace daduz

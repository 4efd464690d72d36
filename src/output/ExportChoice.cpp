/*
 * Holds the state behind a two-row form for picking an export format and resolution. Pick looks a
 * key up in the entries its row offers and updates the value and its caption together, and
 * Continue reads the values out.
 */
#include "output/ExportChoice.h"

#include <algorithm>

namespace daduz {

const ExportChoice::Entries& ExportChoice::DefaultFormats() {
    static const Entries formats = {{"pdf", "PDF (.pdf)"},
                                    {"png", "PNG (.png)"},
                                    {"jpeg", "JPEG (.jpg)"},
                                    {"svg", "SVG (.svg)"}};
    return formats;
}

const ExportChoice::Entries& ExportChoice::Resolutions() {
    static const Entries resolutions = {{"203", "203 dpi"}, {"300", "300 dpi"}, {"600", "600 dpi"}};
    return resolutions;
}

const std::vector<ExportChoice::Row>& ExportChoice::Rows() {
    static const std::vector<Row> rows = {
        {"format", "Формат", "export-choice.labels.format", "export-choice.format", kFormatsMenu},
        {"dpi", "Разрешение", "export-choice.labels.dpi", "export-choice.dpi", kResolutionsMenu}};
    return rows;
}

// A caller's list is taken as it stands, since allowSvg filters only the default formats.
ExportChoice::ExportChoice(bool allowSvg, std::optional<Entries> formats)
    : ownList_(formats.has_value()) {
    if (formats) {
        formats_ = std::move(*formats);
    } else {
        for (const auto& entry : DefaultFormats())
            if (allowSvg || entry.first != "svg")
                formats_.push_back(entry);
    }
    formatCaption_ = formats_.empty() ? std::string() : formats_.front().second;
}

// Any row key other than "dpi" counts as the format row, here and in Caption and Pick.
const ExportChoice::Entries& ExportChoice::Choices(const std::string& rowKey) const {
    return rowKey == "dpi" ? Resolutions() : formats_;
}

const std::string& ExportChoice::Caption(const std::string& rowKey) const {
    return rowKey == "dpi" ? dpiCaption_ : formatCaption_;
}

// Only a caller's own list can hide the resolution: it shows for "png" and "jpeg" and hides for
// "pdf". With the default formats it stays visible.
bool ExportChoice::Visible(const std::string& rowKey) const {
    if (rowKey != "dpi" || !ownList_)
        return true;
    return format_ == "png" || format_ == "jpeg";
}

void ExportChoice::Pick(const std::string& rowKey, const std::string& key) {
    const Entries& offered = Choices(rowKey);
    const auto entry =
        std::find_if(offered.begin(), offered.end(), [&](const auto& e) { return e.first == key; });
    if (entry == offered.end())
        return;
    if (rowKey == "dpi") {
        // The key was found in Resolutions, whose keys are all digits, so stoi succeeds: "203"
        // gives 203 and the caption "203 dpi".
        dpi_ = std::stoi(entry->first);
        dpiCaption_ = entry->first + " dpi";
    } else {
        format_ = entry->first;
        formatCaption_ = entry->second;
    }
}

}  // namespace daduz

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/HostJsonShape.h"

namespace daduz {

// The record of the settings file: appearance, units, output quality and the
// canvas switches.
class SettingsRow {
  public:
    SettingsRow(int32_t version, std::string theme, std::string language, std::string units,
                int32_t qualityDPI, bool outputWarnings, bool rulers, bool grid, bool smart,
                bool sharedSheets, bool captions);

    int32_t version() const { return version_; }
    const std::string& theme() const { return theme_; }
    const std::string& language() const { return language_; }
    const std::string& units() const { return units_; }
    int32_t qualityDPI() const { return qualityDPI_; }
    bool outputWarnings() const { return outputWarnings_; }
    bool rulers() const { return rulers_; }
    bool grid() const { return grid_; }
    bool smart() const { return smart_; }
    bool sharedSheets() const { return sharedSheets_; }
    bool captions() const { return captions_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const SettingsRow& a, const SettingsRow& b);
    size_t Hash() const;
    // "SettingsRow { member = value, ... }".
    std::string ToString() const;

  private:
    int32_t version_;
    std::string theme_;
    std::string language_;
    std::string units_;
    int32_t qualityDPI_;
    bool outputWarnings_;
    bool rulers_;
    bool grid_;
    bool smart_;
    bool sharedSheets_;
    bool captions_;
};

template <>
struct HostJsonShape<SettingsRow> {
    static const HostJsonRecordEntry<SettingsRow>& Entry();
};

}  // namespace daduz

/*
 * Carries the settings values as one immutable row with a static table of its members. Equality,
 * hash and text output delegate to that table, so a new setting needs the field, its getter, a
 * constructor argument and a table line before all of them see it.
 */
#include "settings/SettingsRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

// Three texts and then six flags stand next to each other with the same types, so arguments in the
// wrong order still compile. Keep calls in the order of this list.
SettingsRow::SettingsRow(int32_t version, std::string theme, std::string language,
                         std::string units, int32_t qualityDPI, bool outputWarnings, bool rulers,
                         bool grid, bool smart, bool sharedSheets, bool captions)
    : version_(version),
      theme_(std::move(theme)),
      language_(std::move(language)),
      units_(std::move(units)),
      qualityDPI_(qualityDPI),
      outputWarnings_(outputWarnings),
      rulers_(rulers),
      grid_(grid),
      smart_(smart),
      sharedSheets_(sharedSheets),
      captions_(captions) {}

const HostJsonRecordEntry<SettingsRow>& HostJsonShape<SettingsRow>::Entry() {
    // `captions` is the one member given an omit value, `false`; the other ten carry none.
    static const auto entry = HostJsonRecordOf<SettingsRow>(
        "SettingsRow", HostJsonMember("version", &SettingsRow::version),
        HostJsonMember("theme", &SettingsRow::theme),
        HostJsonMember("language", &SettingsRow::language),
        HostJsonMember("units", &SettingsRow::units),
        HostJsonMember("qualityDPI", &SettingsRow::qualityDPI),
        HostJsonMember("outputWarnings", &SettingsRow::outputWarnings),
        HostJsonMember("rulers", &SettingsRow::rulers), HostJsonMember("grid", &SettingsRow::grid),
        HostJsonMember("smart", &SettingsRow::smart),
        HostJsonMember("sharedSheets", &SettingsRow::sharedSheets),
        HostJsonMember("captions", &SettingsRow::captions).OmitWhen(false));
    return entry;
}

bool operator==(const SettingsRow& a, const SettingsRow& b) {
    return HostJsonShape<SettingsRow>::Entry().Same(a, b);
}

size_t SettingsRow::Hash() const {
    return HostJsonShape<SettingsRow>::Entry().Hash(*this);
}

std::string SettingsRow::ToString() const {
    std::string out;
    HostJsonShape<SettingsRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz

/*
 * Turns enum members into their stored names and back. Each enum has one table of names, and two
 * shared templates read it by position in one direction and search it in the other, so both
 * directions agree.
 */
#include "print/jobs/PrinterEnumerations.h"

#include <array>

namespace daduz {

namespace {

constexpr std::array<std::string_view, 2> kLanguages = {"Tspl", "Zpl"};
// A name's position is its member's numeric value, so the order must follow the enum: Continuous
// is 2 and reads kMedia[2].
constexpr std::array<std::string_view, 4> kMedia = {"Gap", "BlackMark", "Continuous",
                                                    "PrinterSetting"};
constexpr std::array<std::string_view, 3> kConnections = {"Usb", "Network", "Other"};
constexpr std::array<std::string_view, 3> kKinds = {"Daduz", "Office", "Unknown"};

template <class E, size_t N>
std::string_view NameIn(const std::array<std::string_view, N>& names, E value) {
    const auto i = static_cast<size_t>(value);
    // A negative value becomes a huge size_t, so it fails this same check and gives an empty name.
    return i < N ? names[i] : std::string_view{};
}

template <class E, size_t N>
std::optional<E> Named(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view Name(PrinterLanguage value) {
    return NameIn(kLanguages, value);
}
std::string_view Name(MediaSensing value) {
    return NameIn(kMedia, value);
}
std::string_view Name(PrinterConnection value) {
    return NameIn(kConnections, value);
}
std::string_view Name(PrinterKind value) {
    return NameIn(kKinds, value);
}

std::optional<PrinterLanguage> PrinterLanguageNamed(std::string_view name) {
    return Named<PrinterLanguage>(kLanguages, name);
}
std::optional<MediaSensing> MediaSensingNamed(std::string_view name) {
    return Named<MediaSensing>(kMedia, name);
}

}  // namespace daduz

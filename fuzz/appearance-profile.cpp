// Hostile profile and catalogue files for the appearance system: the input is the profile's
// bytes, then (after a NUL byte, when there is one) the catalogue's. Making the system must
// never fail, crash or hang (a damaged file ends in LoadError); what it read must copy to the
// same JSON text, and resolving every value of every catalogued element must answer.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/ManualUiClock.h"
#include "ui/model/text/ManualUiDispatcher.h"
#include "ui/model/appearance/UiReferenceTables.h"

using namespace daduz;

namespace {

const std::string& Folder() {
    static const fuzz::FuzzFolder folder("daduz-fuzz-profile");
    return folder.Path();
}

const UiReferenceTables& Tables() {
    static const UiReferenceTables tables = [] {
        UiReferenceTables::Calibrated calibrated;
        for (const std::string_view key : UiReferenceTables::kCalibratedKeys) {
            calibrated.emplace(std::string(key), RgbaArray(DoubleArray{0.5, 0.5, 0.5, 1}));
        }
        return UiReferenceTables({}, std::move(calibrated));
    }();
    return tables;
}

void Put(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    const std::string profile = Folder() + "/interface-style.json";
    Put(profile, bytes.substr(0, split));
    if (split == std::string_view::npos) {
        ::unlink((profile + ".catalogue").c_str());
    } else {
        Put(profile + ".catalogue", bytes.substr(split + 1));
    }
    ManualUiClock clock;
    ManualUiDispatcher dispatcher;
    InterfaceStyles styles({dispatcher, clock, clock, &Tables()}, profile);
    if (styles.LoadError()) {
        return 0;
    }
    const auto entry = HostJson::For<InterfaceProfile>();
    if (entry.ToText(InterfaceStyles::Clone(styles.Saved())) != entry.ToText(styles.Saved())) {
        __builtin_trap();
    }
    for (const char* theme : {"Dark", "Light", "Gray"}) {
        styles.SetTheme(theme);
        styles.Catalogue().ForEach([&](const UiDescriptor& d) {
            for (const PartContract& part : *d.Parts()) {
                for (const auto& [property, states] : *part.Properties()) {
                    for (const std::string& state : *states) {
                        styles.Resolve(d, part.Id(), state, property);
                    }
                }
            }
        });
    }
    return 0;
}

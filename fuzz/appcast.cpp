// Hostile bytes into the update feed reader and the release order: they may refuse, never
// crash, hang or expand entities.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "app/updates/Appcast.h"
#include "app/updates/ProgramUpdates.h"
#include "app/updates/ReleaseKey.h"

// The first `ReleaseOrder` call stands outside the try block, so it must take any bytes without
// throwing. Parsing and filtering may refuse by throwing a `std::exception`, which counts as a
// normal end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)daduz::ReleaseKey::ReleaseOrder(bytes);
    try {
        auto items = daduz::Appcast::Parse(bytes);
        items = daduz::ReleaseFilter("1.0.1128").GetFilteredAppCastItems(std::move(items));
        items = daduz::ReleaseFilter::ForPlatform(std::move(items), "linux");
        for (const auto& item : items) {
            // The filter may keep only releases newer than the version it was given, so an equal
            // or older item here stops the run as a crash.
            if (!daduz::ReleaseKey::NewerRelease(daduz::ReleaseKey::ReleaseOrder(item.version),
                                                 daduz::ReleaseKey::ReleaseOrder("1.0.1128")))
                __builtin_trap();
            (void)daduz::ProgramUpdates::Title(item);
        }
    } catch (const std::exception&) {
    }
    return 0;
}

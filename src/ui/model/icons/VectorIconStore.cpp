/*
 * Looks an icon up by theme and name, compiling its SVG file on first use and handing out a
 * reference to the stored artwork. One mutex covers the lookup, the file read, the compile and the
 * insertion, so threads asking for the same new icon compile it once, while a slow first load
 * holds up the store's other callers. A bad name or an unreadable file is logged and stored as
 * empty artwork.
 */
#include "ui/model/icons/VectorIconStore.h"

#include <optional>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/storage/FaultLog.h"
#include "ui/model/icons/InterfaceIconNames.h"
#include "ui/model/icons/SvgIconCompiler.h"

namespace daduz {

VectorIconStore::VectorIconStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

const VectorIconArtwork& VectorIconStore::Get(std::string_view theme, std::string_view name) {
    std::string key;
    key.reserve(theme.size() + 1 + name.size());
    key.append(theme).append("/").append(name);
    const std::lock_guard lock(mutex_);
    if (const auto it = cache_.find(key); it != cache_.end()) {
        return *it->second;
    }
    std::unique_ptr<const VectorIconArtwork> artwork;
    if (!InterfaceIconNames::IsValid(theme) || !InterfaceIconNames::IsValid(name)) {
        // The name itself may be document data: it is not written to the log.
        FaultLog::Remember(std::make_exception_ptr(InvalidDataError("Недопустимое имя значка.")),
                           "VectorIconStore::Get: not an icon name");
        artwork = std::make_unique<const VectorIconArtwork>(VectorIconArtwork::Empty());
    } else {
        const std::filesystem::path path =
            folder_ / std::string(theme) / (std::string(name) + ".svg");
        std::optional<std::string> bytes;
        try {
            bytes = FileBytes::ReadAll(path, SvgIconCompiler::kMaxBytes + 1);
        } catch (const IoError&) {
            FaultLog::Remember(std::current_exception(),
                               "VectorIconStore::Get: " + key + ".svg unreadable");
        }
        // A compile error leaves from here, before the emplace below, so the key stays absent and
        // the next call reads the file again.
        artwork = std::make_unique<const VectorIconArtwork>(bytes ? SvgIconCompiler::Compile(*bytes)
                                                                  : VectorIconArtwork::Empty());
    }
    return *cache_.emplace(std::move(key), std::move(artwork)).first->second;
}

}  // namespace daduz

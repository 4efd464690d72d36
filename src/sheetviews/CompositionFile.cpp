#include "sheetviews/CompositionFile.h"

#include <exception>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "sheets/Composition.h"

namespace daduz {

namespace {

constexpr std::string_view kLoadFailed = "Личная компоновка не изменена: ";

std::exception_ptr TooLarge() {
    return std::make_exception_ptr(InvalidDataError("Компоновка слишком велика"));
}

}  // namespace

bool CompositionFile::FileKey(std::string_view key) {
    if (key == "shared" || key == "starter") {
        return true;
    }
    // Only the bare 36-character form: nothing in it can leave the folder.
    return key.size() == 36 && Guid::ParseHyphenated(key).has_value();
}

std::string CompositionFile::Key(bool shared, const std::optional<std::string>& activeDocumentId) {
    if (shared) {
        return "shared";
    }
    if (!activeDocumentId || activeDocumentId->empty()) {
        return "starter";
    }
    return *activeDocumentId;
}

CompositionFile::CompositionFile(std::optional<std::string> path) : path_(std::move(path)) {
    writable_ = path_.has_value();
}

std::optional<std::string> CompositionFile::Load(Composition& composition) {
    if (!path_) {
        return std::nullopt;
    }
    try {
        // A link, a folder or a FIFO in the file's place is refused without blocking, and
        // the limit is checked on the open file, so one growing meanwhile is not read whole.
        std::optional<std::string> bytes =
            Paths::ReadBounded(*path_, kLimit, TooLarge, TooLarge, nullptr, true);
        if (!bytes) {
            return std::nullopt;
        }
        const JsonValue tree = Composition::Decode(*bytes, composition.Validator());
        composition.Import({Composition::FormatOnly(tree, 0)});
        composition.ForgetHistory();
        lastBytes_ = std::move(*bytes);
        return std::nullopt;
    } catch (const std::exception& e) {
        writable_ = false;
        return std::string(kLoadFailed) + R::Error(&e);
    }
}

bool CompositionFile::Store(const Composition& composition) {
    if (!writable_ || !path_) {
        return false;
    }
    std::string bytes = Composition::Encode(
        Composition::FormatOnly(composition.Tree(), composition.ActiveIndex()),
        composition.Validator());
    if (lastBytes_ && *lastBytes_ == bytes) {
        return false;
    }
    Paths::AtomicUserFile(*path_, bytes, kLimit);
    lastBytes_ = std::move(bytes);
    return true;
}

}  // namespace daduz

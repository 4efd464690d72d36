#include "sheetviews/CompositionImport.h"

#include <exception>

#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "sheets/Composition.h"

namespace daduz {

namespace {

std::exception_ptr TooLarge() {
    return std::make_exception_ptr(InvalidDataError("Файл слишком большой"));
}

}  // namespace

CompositionImport::Read CompositionImport::Files(const std::vector<std::string>& paths,
                                                 const LabelValidator& validator) {
    Read read;
    for (const std::string& path : paths) {
        try {
            if (path.empty()) {
                throw InvalidDataError("Локальный файл");
            }
            // A link is refused as the picker gave it, before it is resolved.
            Paths::NoLinks(path);
            const std::string checked = Paths::ValidateSelected(path, false);
            // Bounded on the open file and never blocking on a FIFO in the file's place.
            const std::optional<std::string> bytes =
                Paths::ReadBounded(checked, kLimit, TooLarge, TooLarge, nullptr, false);
            read.Decoded.push_back(Composition::Decode(*bytes, validator));
        } catch (const std::exception& e) {
            read.Problems.push_back(SafeFiles::Name(path) + ": " + R::Error(&e));
        }
    }
    return read;
}

std::string CompositionImport::Question(size_t decoded) {
    return "Не все компоновки можно импортировать.\nИмпортировать остальные: " +
           std::to_string(decoded) + "? Проблемы перечислены ниже.";
}

}  // namespace daduz

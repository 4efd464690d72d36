/*
 * Fingerprints a label file by reading it whole within a size limit and hashing its bytes, with a
 * missing file as a valid state of its own.
 */
#include "core/storage/DocumentTarget.h"

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

DocumentTarget DocumentTarget::Capture(const Paths::Selection& selection) {
    selection.Revalidate(true);
    return DocumentTarget{selection.Path, OptionalHash(selection.Path)};
}

std::optional<std::string> DocumentTarget::OptionalHash(const std::string& path) {
    try {
        return ValueRules::Hash(Read(path));
    } catch (const FileMissingError&) {
        // Only a missing file becomes none; an oversized or changing file still throws, so it
        // can't pass for an absent one.
        return std::nullopt;
    }
}

std::string DocumentTarget::Read(const std::string& path) {
    return *Paths::ReadBounded(
        path, kLimit, [] { return std::make_exception_ptr(PraloError("INPUT_LIMIT", "")); },
        [] { return std::make_exception_ptr(IoError("Файл изменился при чтении")); }, {}, false);
}

}  // namespace daduz

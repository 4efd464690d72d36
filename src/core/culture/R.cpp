/*
 * Loads the interface strings once and turns exceptions into Russian text for the user. Callers
 * come in through Error, Line or Reason; these end either in TextOf, which picks a string key by
 * the type of the exception, or in the exception's own message. Load answers a problem with the
 * file by an empty table, and over an empty table a lookup gives back a key instead of failing.
 * The shared table is built on first use and only read afterwards.
 */
#include "core/culture/R.h"

#include <cerrno>
#include <exception>
#include <typeinfo>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/base/SystemErrors.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"

namespace daduz {

namespace {

// Failure reporting must never fail itself: what is looked up for a failure's text falls
// back to the general text, and that to a text of our own, instead of RESOURCE_KEY.
constexpr const char* kGeneralText = "Не удалось выполнить действие";

const std::string* Find(const Catalogue& table, const std::string& key) {
    auto it = table.find(key);
    return it != table.end() ? &it->second : nullptr;
}

// An empty table gives the key; a loaded table that merely lacks this key gives the built-in
// Russian sentence.
std::string General(const Catalogue& table) {
    if (table.empty()) {
        return "error.general";
    }
    const std::string* text = Find(table, "error.general");
    return text ? *text : kGeneralText;
}

std::string KindText(const Catalogue& table, const char* key) {
    if (table.empty()) {
        return key;
    }
    const std::string* text = Find(table, key);
    return text ? *text : General(table);
}

std::string TextOf(const Catalogue& table, const std::exception* error) {
    // The exact type is compared, so a class derived from InvalidDataError does not pass here; the
    // nested form is let through by the next test. The null check comes first because typeid of a
    // dereferenced null pointer throws.
    if (error && typeid(*error) == typeid(InvalidDataError)) {
        return error->what();
    }
    // Our own refusal carrying its cause (std::throw_with_nested) is still our own text.
    if (dynamic_cast<const std::nested_exception*>(error) &&
        dynamic_cast<const InvalidDataError*>(error)) {
        return error->what();
    }
    if (auto* pralo = dynamic_cast<const PraloError*>(error)) {
        // A refusal with code DPI_RANGE is looked up as "error.DPI_RANGE"; a code without a string
        // of its own still gets the general text.
        const std::string* known = Find(table, "error." + pralo->Code());
        std::string text = known ? *known : General(table);
        // The field is shown to the user only when it has Cyrillic letters, so a plain member name
        // stays out of this text; Reason adds it for its own callers.
        if (PraloError::HasBasicCyrillic(pralo->Field())) {
            text += " · " + pralo->Field();
        }
        return text;
    }
    if (dynamic_cast<const JsonFormatError*>(error)) {
        return KindText(table, "error.json");
    }
    if (const auto* io = dynamic_cast<const IoError*>(error)) {
        // A full or read-only disk is told: the user can mend it, and the path stays unsaid.
        switch (io->SystemError()) {
            case ENOSPC:
            case EDQUOT:
            case EROFS:
            case EFBIG:
            case ENAMETOOLONG:
                // With an empty table the switch is left, and the test below returns the bare key
                // "error.file".
                if (!table.empty())
                    return KindText(table, "error.file") + ": " + SystemErrors::Text(io->SystemError());
                break;
            default:
                break;
        }
    }
    if (dynamic_cast<const IoError*>(error) ||
        dynamic_cast<const std::filesystem::filesystem_error*>(error)) {
        return KindText(table, "error.file");
    }
    // A null error fails every cast above and ends here too.
    return General(table);
}

}  // namespace

Catalogue R::Load(const std::filesystem::path& file) {
    Catalogue table;
    try {
        const JsonValue root =
            JsonReader::Parse(FileBytes::ReadAll(file, StrictJson::kDefaultLimit + 1));
        if (!root.IsObject()) {
            return {};
        }
        for (const auto& [name, value] : root.Members()) {
            if (!value.IsString()) {
                // One member that is not a string discards the whole table, so callers get either
                // a complete table or an empty one.
                return {};
            }
            table.insert_or_assign(*name, value.AsString());
        }
    } catch (const std::exception&) {
        return {};
    }
    return table;
}

const Catalogue& R::Table() {
    // If this initialisation throws, the static stays unset and the next call tries again;
    // R::Error catches that case.
    static const Catalogue table = Load(ProgramFolder::Resources() / "ru.json");
    return table;
}

std::string R::Get(std::string_view key) { return Get(Table(), key); }

std::string R::Get(const Catalogue& table, std::string_view key) {
    auto it = table.find(key);
    if (it != table.end()) {
        return it->second;
    }
    if (table.empty()) {
        return std::string(key);
    }
    throw PraloError("RESOURCE_KEY", std::string(key));
}

std::string R::Error(const std::exception* error) noexcept {
    const Catalogue* table = nullptr;
    try {
        table = &Table();
    } catch (...) {
        static const Catalogue none;
        table = &none;
    }
    return Error(*table, error);
}

std::string R::Line(const std::exception& error) noexcept {
    try {
        if (const auto* pralo = dynamic_cast<const PraloError*>(&error))
            return pralo->Code() + ": " + Reason(error);
        if (dynamic_cast<const InvalidDataError*>(&error) || dynamic_cast<const IoError*>(&error))
            return error.what();
        // The reader's own words name the byte, in English: they follow the Russian reason.
        return Error(&error) + " (" + error.what() + ")";
    } catch (...) {
        return kGeneralText;
    }
}

std::string R::Reason(const std::exception& error) noexcept {
    try {
        if (const auto* pralo = dynamic_cast<const PraloError*>(&error)) {
            std::string text = Error(&error);
            // The search keeps a field that TextOf has already appended from being written twice.
            if (!pralo->Field().empty() && text.find(pralo->Field()) == std::string::npos)
                text += " · " + pralo->Field();
            return text;
        }
        return error.what();
    } catch (...) {
        return kGeneralText;
    }
}

std::string R::Error(const std::exception_ptr& error) noexcept {
    if (!error) {
        // nullptr picks the raw pointer overload, so this does not call itself again.
        return Error(nullptr);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return Error(&e);
    } catch (...) {
        return Error(nullptr);
    }
}

std::string R::Error(const Catalogue& table, const std::exception* error) noexcept {
    try {
        return TextOf(table, error);
    } catch (...) {
    }
    try {
        // Building the fallback string can itself run out of memory; the empty string is the last
        // resort that keeps noexcept from ending the process.
        return kGeneralText;
    } catch (...) {
        return {};
    }
}

}  // namespace daduz

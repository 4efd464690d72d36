/*
 * Loads, saves and checks the automatic printing settings, which live as a small JSON object in
 * the profile. Reading goes from Read through FromText and gives default settings, with printing
 * off, for content it can't accept. Writing goes from Text to an atomic replace. Problem is
 * separate and touches no file: the caller tells it whether the label exists.
 */
#include "output/AutoPrintSettings.h"

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

AutoPrintSettings AutoPrintSettings::FromText(std::string_view bytes) {
    if (bytes.size() > kMaxReadBytes) return {};
    try {
        const JsonValue root = JsonReader::Parse(bytes);
        if (!root.IsObject()) return {};
        AutoPrintSettings out;
        // An absent or null member keeps its default, but a wrong type discards the members
        // already read as well.
        if (const JsonValue* v = root.Find("enabled"); v != nullptr && !v->IsNull()) {
            if (!v->IsBool()) return {};
            out.Enabled = v->AsBool();
        }
        // The pairs hold pointers into out, so the loop fills the three strings in place.
        for (auto [key, field] : {std::pair{"folder", &out.Folder}, std::pair{"daduz", &out.Daduz},
                                  std::pair{"printer", &out.Printer}}) {
            if (const JsonValue* v = root.Find(key); v != nullptr && !v->IsNull()) {
                if (!v->IsString()) return {};
                *field = v->AsString();
            }
        }
        return out;
    } catch (const JsonFormatError&) {
        return {};
    }
}

AutoPrintSettings AutoPrintSettings::Read() {
    try {
        const auto refuse = [] { return std::make_exception_ptr(IoError("")); };
        const std::optional<std::string> bytes =
            Paths::ReadBounded(Paths::At(kFile), kMaxReadBytes, refuse, refuse, refuse, true);
        return bytes ? FromText(*bytes) : AutoPrintSettings{};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

std::string AutoPrintSettings::Text() const {
    JsonValue root = JsonValue::MakeObject();
    root.Set("enabled", JsonValue::Bool(Enabled));
    root.Set("folder", JsonValue::String(Folder));
    root.Set("daduz", JsonValue::String(Daduz));
    root.Set("printer", JsonValue::String(Printer));
    return JsonWriter::Compact(root);
}

void AutoPrintSettings::Write(const AutoPrintSettings& settings) {
    const std::string path = Paths::At(kFile);
    // The folder has to exist before the atomic write; 0700 keeps it to its owner.
    SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
    Paths::Atomic(path, settings.Text(), kMaxWriteBytes);
}

std::string AutoPrintSettings::Problem(const AutoPrintSettings& settings, bool labelExists) {
    if (!settings.Enabled) return "";
    if (settings.Folder.empty()) return "Выберите папку.";
    if (settings.Daduz.empty()) return "Выберите этикетку.";
    if (!labelExists) return "Файл этикетки не найден. Выберите этикетку заново.";
    if (settings.Printer.empty()) return "Выберите принтер этикеток.";
    return "";
}

}  // namespace daduz

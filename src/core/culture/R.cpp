#include "core/culture/R.h"

#include <typeinfo>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"

namespace daduz {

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

std::string R::Error(const std::exception* error) { return Error(Table(), error); }

std::string R::Error(const std::exception_ptr& error) {
    if (!error) {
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

std::string R::Error(const Catalogue& table, const std::exception* error) {
    if (error && typeid(*error) == typeid(InvalidDataError)) {
        return error->what();
    }
    if (auto* pralo = dynamic_cast<const PraloError*>(error)) {
        auto it = table.find("error." + pralo->Code());
        std::string text = it != table.end() ? it->second : Get(table, "error.general");
        if (PraloError::HasBasicCyrillic(pralo->Field())) {
            text += " · " + pralo->Field();
        }
        return text;
    }
    if (dynamic_cast<const JsonFormatError*>(error)) {
        return Get(table, "error.json");
    }
    if (dynamic_cast<const IoError*>(error) ||
        dynamic_cast<const std::filesystem::filesystem_error*>(error)) {
        return Get(table, "error.file");
    }
    return Get(table, "error.general");
}

}  // namespace daduz

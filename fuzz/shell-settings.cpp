// Hostile bytes as the main window's settings file: the parse and the validator may refuse
// with invalid data, a coded refusal or a JSON format error, never crash or throw anything
// else; a file they accept loads (or fails part-way on "captions" only), and the values it
// gave write back to a file that is accepted and loads to the same values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "authoring/ShellSettings.h"
#include "core/base/Errors.h"
#include "core/storage/PrivateValueParser.h"

using namespace daduz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() > static_cast<size_t>(ShellSettings::kLimit))
        return 0;
    JsonValue file;
    try {
        file = PrivateValueParser::Parse(bytes);
        ShellSettings::ValidateSettings(file);
    } catch (const InvalidDataError&) {
        return 0;
    } catch (const PraloError&) {
        return 0;
    } catch (const JsonFormatError&) {
        return 0;
    }
    ShellSettingsValues values;
    try {
        ShellSettings::ApplyFile(file, values);
    } catch (const InvalidDataError&) {
        const JsonValue* captions = file.Find("captions");
        if (!captions || captions->IsBool() || captions->IsNull())
            __builtin_trap();
        return 0;
    }
    const JsonValue record = ShellSettings::Record(values, values.language);
    ShellSettings::ValidateSettings(record);
    ShellSettingsValues again;
    ShellSettings::ApplyFile(record, again);
    if (!(again == values) || values.theme == "Gray")
        __builtin_trap();
    return 0;
}

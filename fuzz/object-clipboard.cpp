// Hostile clipboard payloads into the object clipboard: decoding may refuse (invalid data,
// a coded document error, a JSON format error), never crash or hang. A payload that decodes
// must plan into a label so that the label stays valid, and must encode back to a payload
// that reads to the same elements.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "editor/ObjectClipboard.h"

using namespace daduz;

namespace {

// A label with one text element and one variable that pasted variables may clash with.
const JsonValue& Target() {
    static const JsonValue target = [] {
        JsonValue document = ValueRules::Policy("document");
        document.Set("id", JsonValue::String("7f1c9d3e-0b6a-4c2e-9a51-2d8e4f6b1a30"));
        document.Set("daduz", ValueRules::Policy("daduz"));
        JsonValue element = ValueRules::Policy("element");
        element.Set("id", JsonValue::String("0a6b2c4d-8e1f-4a3b-9c5d-7e2f1a0b3c4d"));
        element.Set("text", JsonValue::String("{Дата}"));
        document.Find("elements")->Push(std::move(element));
        document.Set(
            "variables",
            JsonReader::Parse(R"([{"id":"3c2b1a09-8f7e-4d6c-b5a4-93827160f5e4",)"
                              R"("name":"Дата","kind":"printDate","format":"dd.MM.yyyy"}])"));
        CompleteValues::Validate(document);
        return document;
    }();
    return target;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program::LoadCoreDefinitions();
    (void)Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    JsonValue decoded;
    try {
        decoded = ObjectClipboard::Decode(payload);
    } catch (const InvalidDataError&) {
        return 0;
    } catch (const PraloError&) {
        return 0;
    } catch (const JsonFormatError&) {
        return 0;
    }
    const std::vector<JsonValue> elements = decoded.Find("elements")->Items();
    try {
        const std::string again = ObjectClipboard::Encode(elements, &decoded);
        if (ObjectClipboard::Read(again) != elements) {
            __builtin_trap();
        }
    } catch (const InvalidDataError&) {
        // Written with the files' escaping a payload may outgrow the limit it was read in.
    }

    JsonValue document = Target();
    const std::vector<JsonValue> planned = ObjectClipboard::Plan(payload, document, 2);
    for (const JsonValue& element : planned) {
        document.Find("elements")->Push(element);
    }
    try {
        CompleteValues::Validate(document);
    } catch (const PraloError& e) {
        // Only the size of the combined label may refuse it (too many elements or
        // variables), or the paste's shift taking an element past the label's limits.
        const std::string what = e.what();
        if (e.Code() != "OBJECT_LIMIT" && what != "INVALID_DOCUMENT: variables.array" &&
            what != "INVALID_DOCUMENT: limit") {
            __builtin_trap();
        }
    }
    return 0;
}

/*
 * Finds the marking codes in the picture embedded in a label page's JSON and returns them by store
 * key. Read gets the bytes from Picture, has HonestPdfCodes::ReadPicture decode them and puts each
 * text through one of two parsers, chosen by parseOnly.
 */
#include "codes/MarketPageCodes.h"

#include "codes/HonestCodeRules.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/json/ValueRules.h"

namespace daduz {

std::optional<std::vector<uint8_t>> MarketPageCodes::Picture(const JsonValue& page) {
    // A page that is not an object ends in the same error as one without elements.
    const JsonValue* elements = page.IsObject() ? page.Find("elements") : nullptr;
    if (elements == nullptr || !elements->IsArray() || elements->Size() == 0) {
        throw PraloError("MISSING_STRING", "imageBase64");
    }
    return Base64::Decode(ValueRules::S((*elements)[0], "imageBase64"));
}

std::map<std::string, std::string> MarketPageCodes::Read(const JsonValue& page,
                                                                    bool parseOnly) {
    const std::optional<std::vector<uint8_t>> picture = Picture(page);
    if (!picture) {
        throw InvalidDataError("Страница PDF не прочитана.");
    }
    std::map<std::string, std::string> codes;
    for (const std::string& text : HonestPdfCodes::ReadPicture(*picture).Texts) {
        std::optional<HonestCodeRules::Code> code;
        if (parseOnly) {
            if (HonestCodeRules::Result parsed = HonestCodeRules::Parse(text, false)) {
                code = std::move(parsed.Value);
            }
        } else {
            code = HonestCodeRules::OutputCode(text);
        }
        if (!code) {
            continue;
        }
        // The same code met twice is accepted: emplace leaves the first entry in place, and only a
        // different text under that key is an error.
        const auto [at, added] = codes.emplace(code->Key(), code->Text);
        if (!added && at->second != code->Text) {
            throw InvalidDataError("Данные изменились. Повторите действие");
        }
    }
    return codes;
}

}  // namespace daduz

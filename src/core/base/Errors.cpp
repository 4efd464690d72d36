#include "core/base/Errors.h"

#include "core/base/Utf8.h"

namespace daduz {

PraloError::PraloError(std::string code, std::string field, std::optional<int32_t> encoderStatus)
    : code_(std::move(code)),
      field_(std::move(field)),
      encoderStatus_(encoderStatus),
      message_(code_ + ": " + field_) {}

bool PraloError::HasBasicCyrillic(std::string_view text) {
    // U+0410..U+044F only: Ё and ё lie outside and do not count.
    bool found = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x0410 && c <= 0x044F) {
            found = true;
        }
    });
    return found;
}

std::string PraloError::PlainReason(const std::exception& error) {
    if (auto* pralo = dynamic_cast<const PraloError*>(&error)) {
        return HasBasicCyrillic(pralo->Field()) ? pralo->Field() : "значение не подходит";
    }
    return error.what();
}

}  // namespace daduz

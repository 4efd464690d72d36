/*
 * Checks catalogue descriptors, value keys and whole documents of the appearance profile, and
 * throws InvalidDataError at the first check that fails. A descriptor passes its identity and size
 * limits first, and only then is each state of its parts compared with what its family allows. The
 * functions keep no state and change nothing they are given, so they can be called in any order.
 */
#include "ui/model/appearance/UiProfileRules.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/json/StrictJson.h"
#include "ui/model/appearance/UiContracts.h"

namespace daduz {

namespace {

// Works on code points because raw UTF-8 bytes would mislead: the Cyrillic letter А is stored as
// D0 90, and its second byte falls in the range 7F to 9F though the letter is no control
// character.
bool HasControl(std::string_view text) {
    bool found = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            found = true;
        }
    });
    return found;
}

// The two exceptions are asked before the family's table, since they admit combinations whatever
// the table says. In the table the first entry with the part's id decides; a property it does not
// know gives no state list and is refused.
bool Admitted(const UiDescriptor& d, const PartContractArray& allowed, const std::string& part,
              const std::string& property, const std::string& state) {
    if (UiContracts::LegacyInert(d, part, property, state)) {
        return true;
    }
    if (d.Family() == "panel" && d.RoleIs("titleBackdrop") && part == "backing" &&
        (property == "color" || property == "visible") &&
        (state == "normal" || state == "inactive")) {
        return true;
    }
    for (const auto& p : allowed) {
        if (p.Id() != part) {
            continue;
        }
        const StringArray* states = p.StatesOf(property);
        return states && std::find(states->begin(), states->end(), state) != states->end();
    }
    return false;
}

}  // namespace

void UiProfileRules::ValidateDescriptor(const UiDescriptor& d) {
    const std::string& id = d.Id();
    // The family test stands first, so the later size lookup runs only for a known family.
    const bool targetOk =
        UiContracts::IsFamily(d.Family()) && Utf8::Utf16Length(id) <= kMaxIdLength &&
        id.starts_with(d.Window() + ".") && !HasControl(id) &&
        id.find_first_of("|/\\") == std::string::npos &&
        Utf8::Utf16Length(d.Name()) <= kMaxNameLength &&
        d.Parts()->size() <= std::max<size_t>(12, UiContracts::For(d.Family())->size());
    if (!targetOk) {
        throw InvalidDataError("Несовместимая цель каталога.");
    }
    const auto allowed = UiContracts::For(d.Family(), true, false, true);
    if (allowed->empty()) {
        throw InvalidDataError("Неизвестный вид элемента.");
    }
    for (const auto& part : *d.Parts()) {
        for (const auto& [property, states] : *part.Properties()) {
            // An empty state list passes, as there is nothing in it to refuse.
            bool ok = states->size() <= kMaxStates;
            for (const auto& state : *states) {
                ok = ok && Admitted(d, *allowed, part.Id(), property, state);
            }
            if (!ok) {
                throw InvalidDataError("Несовместимые свойства каталога.");
            }
        }
    }
}

bool UiProfileRules::KnownTheme(std::string_view theme) {
    return theme == "Dark" || theme == "Light" || theme == "Gray";
}

// Empty fields count: "Dark|a||b|c" has five and passes, "Dark|a|b|c" has four and fails. Only the
// first field must be a theme. The loop stops early on a bad field, so the final test needs both
// the flag and the count.
void UiProfileRules::ValidateValueKey(std::string_view key) {
    size_t fields = 0;
    bool ok = true;
    size_t start = 0;
    while (ok) {
        const size_t bar = key.find('|', start);
        const std::string_view field =
            key.substr(start, bar == std::string_view::npos ? bar : bar - start);
        ok = (fields != 0 || KnownTheme(field)) && Utf8::Utf16Length(field) <= kMaxIdLength &&
             !HasControl(field);
        ++fields;
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    if (!ok || fields != 5) {
        throw InvalidDataError("Некорректный ключ профиля.");
    }
}

void UiProfileRules::RejectRepeatedMembers(const JsonValue& document) {
    StrictJson::RejectDuplicateKeys(document, [](const std::string&) {
        return std::make_exception_ptr(InvalidDataError("Повторное поле профиля."));
    });
}

}  // namespace daduz

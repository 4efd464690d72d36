#pragma once

#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

namespace daduz {

// The field values of one connection (API keys, client and shop numbers) and the shop name
// already known for it. Immutable. Its only text form is "(ключи скрыты)": nothing that
// prints a value of this type (a log line, a test failure, a message) can show a key.
class IntegrationKeys {
  public:
    static constexpr std::string_view kHidden = "(ключи скрыты)";
    // A key with a line break or another control character inside cannot be sent: after
    // "Ключ " when it is saved, after "<service>: ключ " when a request would carry it.
    static constexpr std::string_view kControlCharacter =
        "содержит перевод строки или другой служебный символ. Скопируйте ключ из кабинета продавца ещё раз.";
    // A value as it is used: white space, and the invisible characters a copy from a web
    // page or a messenger brings along (`TextForms::Invisible`: zero-width spaces and
    // joiners, the byte-order mark, the soft hyphen…), trimmed at both ends.
    static std::string Trimmed(std::string_view value);
    // Whether a value, trimmed, still holds a character no key has: a control character, a
    // line or paragraph separator, a direction mark, one of the invisible characters above,
    // a white space other than the plain space, or bytes that are not UTF-8. The service
    // would take such a key as a wrong one.
    static bool HasControlCharacter(std::string_view value);

    IntegrationKeys() = default;
    explicit IntegrationKeys(std::map<std::string, std::string> values, std::string knownShop = {})
        : values_(std::move(values)), knownShop_(std::move(knownShop)) {}
    IntegrationKeys(std::initializer_list<std::pair<const std::string, std::string>> values)
        : values_(values) {}

    // Field key → the text as entered; keys compare by their bytes, case-sensitively.
    const std::map<std::string, std::string>& Values() const { return values_; }
    const std::string& KnownShop() const { return knownShop_; }
    IntegrationKeys WithKnownShop(std::string shop) const {
        return IntegrationKeys(values_, std::move(shop));
    }

    // The value `Trimmed`; empty for a field that is absent.
    std::string operator[](std::string_view field) const;

    std::string Text() const { return std::string(kHidden); }

  private:
    std::map<std::string, std::string> values_;
    std::string knownShop_;
};

std::ostream& operator<<(std::ostream& out, const IntegrationKeys& keys);
// What GoogleTest prints for a value in a failed check.
void PrintTo(const IntegrationKeys& keys, std::ostream* out);

}  // namespace daduz

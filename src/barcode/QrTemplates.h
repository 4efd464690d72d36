#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// Contents of QR codes built from templates (link, Wi-Fi, contact card, call, e-mail, SMS,
// free text) and read back into a template and its field values. Pure text processing:
// no state, any thread, never fails on any input.
class QrTemplates {
public:
    using Values = std::map<std::string, std::string, std::less<>>;

    struct Field {
        std::string Key;
        std::string Title;
        std::string Hint;
        bool Multiline = false;

        bool operator==(const Field& other) const = default;
    };

    struct Template {
        std::string Key;
        std::string Title;
        std::string Action;
        // Compared as the same list.
        std::shared_ptr<const std::vector<Field>> Fields;

        bool operator==(const Template& other) const = default;
    };

    struct Missing {
        bool IsMissing = false;
        std::optional<std::string> FieldKey;
        std::optional<std::string> Message;

        bool operator==(const Missing& other) const = default;
    };

    // The templates in display order; the last ("text") is the fallback.
    static const std::vector<Template>& All();
    static const Template& Find(std::string_view key);
    // (value, label) pairs offered for the Wi-Fi security kind.
    static const std::vector<std::pair<std::string, std::string>>& WifiSecurityChoices();

    static std::string Build(std::string_view key, const Values& values);
    static Missing MissingField(std::string_view key, const Values& values);
    static std::pair<std::string, Values> Parse(std::string_view text);

    // The value of a key trimmed of white space; "" when absent.
    static std::string F(const Values& values, std::string_view key);
    static std::string Url(std::string_view text);
    // A leading "+" and the ASCII digits.
    static std::string Phone(std::string_view text);
    // Without a leading "tel:": the number and the rest from the first ";".
    static std::pair<std::string, std::string> PhoneParts(std::string_view text);
    // A URI of some scheme other than "tel".
    static bool OtherScheme(std::string_view text);
    static Values ParseWifi(std::string_view text);
    static Values ParseMail(std::string_view text);

    // Contact cards (vCard): reading keeps the whole card and where each field came from,
    // so that writing an edited card changes only the lines of changed fields.
    static std::string Contact(const Values& values);
    static Values ParseCard(std::string_view text);
    static std::pair<std::string, std::string> CardLine(std::string_view line);
    static std::vector<std::string> CardTagParts(std::string_view tag);
    static size_t TagSeparator(std::string_view tag, size_t start);
    static std::string Parameter(std::string_view tag, std::string_view name);
    // (group, language), both upper-cased.
    static std::pair<std::string, std::string> NameContext(std::string_view tag);
    static std::string CardEscape(std::string_view text);
    static std::string CardUnescape(std::string_view text);
    static std::vector<std::string> CardParts(std::string_view value);
    static bool PhoneUri(std::string_view tag);
    static std::string TelephoneUri(std::string_view text);
    static std::string PhoneType(std::string_view tag);
    static std::vector<Field> PhoneFields(const Values& values);
};

}  // namespace daduz

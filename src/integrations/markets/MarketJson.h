#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Reading the marketplaces' answers without trusting a member's kind, and writing their
// request bodies. A missing step, null, or a value of another kind reads as missing, so a
// number where a text was expected or an object where an array was never throws.
class MarketJson {
  public:
    // The member `key` of an object; none for anything that is not an object.
    static const JsonValue* Member(const JsonValue* node, std::string_view key);
    // Members along `path` ("business" → "id").
    static const JsonValue* At(const JsonValue* node, std::initializer_list<std::string_view> path);
    // IntegrationHttp::Text of the member.
    static std::string Text(const JsonValue* node, std::string_view key);
    // IntegrationHttp::Array of the member.
    static const JsonValue::Array& Array(const JsonValue* node, std::string_view key);
    // The JSON value true (not the text "true").
    static bool IsTrue(const JsonValue* node);
    // A number whose text is an integer within 64 bits.
    static std::optional<int64_t> Integer(const JsonValue* node);

    // A decimal 64-bit integer with an optional sign, nothing else around it.
    static std::optional<int64_t> ParseInt64(std::string_view text);
    // An id a service sent that goes back to it as a number: IntegrationProblem
    // "<service>: неверный ответ сервера" when it is not a 64-bit integer.
    static int64_t ServiceNumber(std::string_view text, std::string_view service);
    // The texts between the separators, empty ones kept ("a::b" → "a", "", "b").
    static std::vector<std::string> Split(std::string_view text, char separator);
    // Only the ASCII digits 0 to 9, at least one.
    static bool Digits(std::string_view text);
    // Every byte outside A-Z a-z 0-9 "-._~" percent-encoded (upper-case hex): a page token
    // or an id put into an address stays data, whatever it holds.
    static std::string EscapeData(std::string_view text);

    // Longer than `limit` characters (UTF-16 code units): its first `limit` and "…". A
    // surrogate pair is never split, so the cut text stays well-formed.
    static std::string Cut(std::string text, size_t limit = 1000);

    // Equal when upper-cased by the simple one-to-one mapping (TextForms), which keeps the
    // count of code points: texts of other lengths are told apart without copying them.
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);
    static bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

    // Texts joined with `separator`, empty ones left out.
    static std::string Join(const std::vector<std::string>& texts, std::string_view separator);

    // An object of these members, in this order.
    static JsonValue Object(std::initializer_list<std::pair<std::string_view, JsonValue>> members);
    static JsonValue Texts(const std::vector<std::string>& texts);
    // A map of texts as an object of strings, and back (each member's text; none: empty).
    static JsonValue TextObject(const std::map<std::string, std::string>& texts);
    static std::map<std::string, std::string> TextMap(const JsonValue* object);
    static JsonValue Integers(const std::vector<int64_t>& values);
};

}  // namespace daduz

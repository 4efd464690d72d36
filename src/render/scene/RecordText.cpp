/*
 * Builds the debugging text by appending to one string: the constructor opens it, the typed Field
 * overloads turn their value into characters and end in the string_view one, and Done closes it.
 */
#include "render/scene/RecordText.h"

#include <charconv>

namespace daduz {

RecordText::RecordText(std::string_view type) : text_(type) { text_ += " {"; }

RecordText& RecordText::Field(std::string_view name, std::string_view value) {
    text_ += first_ ? " " : ", ";
    first_ = false;
    text_ += name;
    text_ += " = ";
    text_ += value;
    return *this;
}

RecordText& RecordText::Field(std::string_view name, const std::optional<std::string>& value) {
    // An absent value prints as nothing, just like an empty string.
    return Field(name, value ? std::string_view(*value) : std::string_view());
}

RecordText& RecordText::Field(std::string_view name, double value) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Field(name, std::string_view(buf, r.ptr - buf));
}

RecordText& RecordText::Field(std::string_view name, float value) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Field(name, std::string_view(buf, r.ptr - buf));
}

RecordText& RecordText::Field(std::string_view name, int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Field(name, std::string_view(buf, r.ptr - buf));
}

RecordText& RecordText::Field(std::string_view name, bool value) {
    return Field(name, value ? "True" : "False");
}

std::string RecordText::Done() {
    text_ += first_ ? "}" : " }";
    // The text is moved out, so Done comes last and once.
    return std::move(text_);
}

}  // namespace daduz

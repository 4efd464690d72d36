#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "settings/HostJsonCodec.h"
#include "settings/HostJsonOptions.h"

namespace daduz {

// The read and write operations of the serializer context over one type, under one option
// set. Entries hold nothing but their options; what a type's JSON looks like is fixed by
// its HostJsonValue, made once.
//
// Read failures (text that is not JSON, a comment, a trailing comma, nesting deeper than the
// options allow, a value of the wrong kind, a quoted number, a fraction or an out-of-range
// value for an integer, null where the type has no null, an unknown member under
// refuseUnknown) are JsonFormatError. Writing NaN or an infinity is std::invalid_argument.
template <class T>
class HostJsonEntry {
  public:
    explicit constexpr HostJsonEntry(HostJsonOptions options = HostJsonOptions::Default())
        : options_(options) {}

    const HostJsonOptions& Options() const { return options_; }

    // UTF-8 JSON text: compact, or indented when the options say so.
    std::string ToText(const T& value) const {
        if (options_.indented) {
            return JsonWriter::Indented(HostJsonValue<T>::Tree(value));
        }
        std::string out;
        HostJsonValue<T>::Write(value, out);
        return out;
    }
    // None is written as null.
    std::string ToText(const std::optional<T>& value) const {
        return value ? ToText(*value) : std::string("null");
    }

    JsonValue ToTree(const T& value) const { return HostJsonValue<T>::Tree(value); }

    // A JSON null at the top gives none, which each caller reports as its own failure.
    std::optional<T> Read(std::string_view utf8) const {
        JsonReader::Options reader;
        reader.maxDepth = options_.maxDepth;
        return FromTree(JsonReader::Parse(utf8, reader));
    }

    std::optional<T> FromTree(const JsonValue& node) const {
        if (node.IsNull()) {
            return std::nullopt;
        }
        return HostJsonValue<T>::Read(node, options_, {});
    }

  private:
    HostJsonOptions options_;
};

}  // namespace daduz

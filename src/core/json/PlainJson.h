#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The fixed serializers for plain collection values that settings and stores keep:
// compact output, default escaping, numbers only as JSON numbers (a quoted number is
// refused), no comments or trailing commas, nesting at most 64, a missing collection
// written as null. A value of the wrong shape is a JsonFormatError.
class PlainJson {
public:
    template <class T>
    struct Shape {
        static JsonValue ToJson(const T& value);
        static T FromJson(const JsonValue& json);

        static std::string Write(const T& value);
        static T Read(std::string_view text);
        // Collections only: null reads as none and none writes as null.
        static std::optional<T> ReadNullable(std::string_view text);
        static std::string WriteNullable(const std::optional<T>& value);
    };

    using Double = Shape<double>;
    using DoubleArray = Shape<std::vector<double>>;
    using DictionaryInt32String = Shape<std::map<int32_t, std::string>>;
    using DictionaryStringDoubleArray = Shape<std::map<std::string, std::vector<double>>>;
    using DictionaryStringDictionaryStringString =
        Shape<std::map<std::string, std::map<std::string, std::string>>>;
    using DictionaryStringString = Shape<std::map<std::string, std::string>>;
    using StringList = Shape<std::vector<std::string>>;
    using Int32 = Shape<int32_t>;
    using Int32Array = Shape<std::vector<int32_t>>;
    using String = Shape<std::string>;
    using StringArray = Shape<std::vector<std::string>>;
    using StringArrayArray = Shape<std::vector<std::vector<std::string>>>;

    // A JSON number as a finite double; none for any other value or an overflow.
    static std::optional<double> ToDouble(const JsonValue& value);
};

}  // namespace daduz

#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Which elements of a label show a field, and the article among a row's values.
class FieldUsers {
  public:
    // The elements whose text or barcode value holds the token of a column field bound to
    // the column, in element order; none when no field is bound to it.
    static std::vector<std::string> ObjectsUsing(const JsonValue& label, std::string_view column);
    // The elements whose text or barcode value holds any of the tokens, in element order.
    static std::vector<std::string> Holding(const JsonValue& label,
                                            const std::vector<std::string>& tokens);
    // Use counts of every bound column at once, one walk of the elements per column field.
    static std::map<std::string, int64_t, std::less<>> UseCounts(const JsonValue& label);
    // The elements whose value slot holds the token of the variable with this id.
    static std::vector<std::string> ObjectsUsingField(const JsonValue& label,
                                                      std::string_view variableId);
    // The value of the first column named, trimmed and lowered, "артикул", "article" or
    // "sku"; none without one.
    static std::optional<std::string> Article(const std::map<std::string, std::string>& values);
};

}  // namespace daduz

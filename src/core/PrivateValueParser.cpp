/*
 * Parses private values with StrictJson::ParseComposition, whose failures pass through unchanged.
 */
#include "core/PrivateValueParser.h"

#include "core/StrictJson.h"

namespace daduz {

JsonValue PrivateValueParser::Parse(std::string_view bytes) {
    return StrictJson::ParseComposition(bytes);
}

}  // namespace daduz

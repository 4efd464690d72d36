/*
 * Stateless adapter that hands the bytes to StrictJson and returns its result.
 */
#include "core/storage/PrivateValueParser.h"

#include "core/json/StrictJson.h"

namespace daduz {

JsonValue PrivateValueParser::Parse(std::string_view bytes) {
    return StrictJson::ParseComposition(bytes);
}

}  // namespace daduz

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Label files in and out.
class DocumentCodec {
  public:
    // The largest label file either way: what is saved can always be read again.
    static constexpr size_t kLimit = 67'108'864;

    // Strict parse, compatibility strip, validation through the documents host; every
    // failure passes on unchanged.
    static JsonValue Read(std::string_view bytes);
    // The notes of the most recent Read on this thread; empty when nothing was removed.
    static const std::vector<std::string>& LastStripped();
    // The bytes a label file is saved as (two-space indented, the files' escaping), after
    // the validation reading applies. The size rule counts this written form, before it
    // is made: non-ASCII text triples or more once escaped, so a tree under the limit in
    // memory can be over it on disk. PraloError OUTPUT_LIMIT then.
    static std::string Write(const JsonValue& document);
};

}  // namespace daduz

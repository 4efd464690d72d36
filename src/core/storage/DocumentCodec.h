#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Label files in.
class DocumentCodec {
  public:
    // Strict parse, compatibility strip, validation through the documents host; every
    // failure passes on unchanged.
    static JsonValue Read(std::string_view bytes);
    // The notes of the most recent Read on this thread; empty when nothing was removed.
    static const std::vector<std::string>& LastStripped();
};

}  // namespace daduz

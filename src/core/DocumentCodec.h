#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.h"

namespace daduz {

// Label files in and out.
class DocumentCodec {
public:
    // Removes what a newer program declared and this one lacks; returns notes for the user.
    using CompatibilityStrip = std::function<std::vector<std::string>(JsonValue&)>;

    // Strict parse, compatibility strip, validation through the documents host; every
    // failure passes on unchanged.
    static JsonValue Read(std::string_view bytes);
    // The notes of the most recent Read on this thread.
    static const std::vector<std::string>& LastStripped();

    // Installed once at start with the document model's strip; none strips nothing.
    static void InstallStrip(CompatibilityStrip strip);
};

}  // namespace daduz

#pragma once

#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The names suggested for output files, made from a label's title.
class OutputNames {
  public:
    static constexpr const char* kFallback = "Этикетка";
    static constexpr size_t kLongest = 120;  // UTF-16 units
    static constexpr const char* kBarcodeSuffix = " — штрихкод";

    // The title with what a file name cannot hold (or would show misleadingly) as "_",
    // trimmed of blanks and dots, at most 120 characters; "Этикетка" when nothing is left.
    static std::string FileTitle(const JsonValue& document);
    static std::string FileTitle(std::string_view title);
    // The extension a format is written with: "jpeg" is "jpg".
    static std::string Extension(std::string_view format);
    // "<title>.pdf", "<title> — штрихкод.png".
    static std::string ExportName(const JsonValue& document, std::string_view format,
                                  bool barcodeOnly);
};

}  // namespace daduz

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

class TextShaper;

// The self-checks behind "Сведения для диагностики": saving and reopening a label, a
// Code 128 and a QR code, a PDF, writing into the templates folder, and the printer line
// the caller works out (with its own time limit; it never sends a job).
class Diagnostics {
  public:
    struct Setup {
        TextShaper* Shaper = nullptr;
        // The data root ("runtime/temp" under it takes the round trip's folder).
        std::string DataRoot;
        std::string TemplatesFolder;
        std::function<std::string()> PrinterLine;
    };

    // The built-in test label: a text, a Code 128 and a QR code, in this order.
    static JsonValue Sample();
    static std::vector<std::string> Lines(const Setup& setup);

    // Saves the document under the data root and reads it back: equal trees. The file and
    // its folder (made with a fresh name, never a link) are gone afterwards in every outcome.
    static bool RoundTrip(TextShaper& shaper, const JsonValue& document,
                          const std::string& dataRoot);
    // A fresh ".diagnostic-" file made with O_EXCL, written and removed.
    static bool TemplatesWritable(const std::string& folder);
    static bool Encodes(const JsonValue& element);
    static bool Pdf(TextShaper& shaper, const JsonValue& document);
};

}  // namespace daduz

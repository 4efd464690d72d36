#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/BarcodeRecord.h"
#include "render/scene/DigestRows.h"
#include "render/scene/GlyphRecord.h"
#include "render/scene/ScenePath.h"

namespace daduz {

// The canonical digest JSON: no whitespace, every property present in a fixed order,
// absent values as null, numbers in their shortest round-trip form at their own width,
// strings in pure ASCII. Stateless; safe on any thread. Non-finite numbers throw
// std::invalid_argument.
class RenderingJson {
  public:
    // Shortest text that reads back to the same double: plain when the leading digit's
    // power of ten e satisfies -5 < e < max(digits, 17), else "d.dddE+XX".
    static void Number(double value, std::string& out);
    // The same at single precision, with 9 in place of 17.
    static void Number(float value, std::string& out);
    static void Integer(int64_t value, std::string& out);
    static void Bool(bool value, std::string& out) { out += value ? "true" : "false"; }
    // Quoted, with \\ \b \t \n \f \r and \uXXXX (upper-case) for the rest of what is not
    // plain printable ASCII, and for " & ' + < > `.
    static void String(std::string_view text, std::string& out);
    static void String(const std::optional<std::string>& text, std::string& out);
    static void String(const std::string& text, std::string& out) {
        String(std::string_view(text), out);
    }

    static void Write(const TextStyleRow& row, std::string& out);
    static void Write(const ScenePath& row, std::string& out);
    static void Write(const GlyphRecord& row, std::string& out);
    static void Write(const VectorRect& row, std::string& out);
    static void Write(const BarcodeRecord& row, std::string& out);
    static void Write(const ImageRow& row, std::string& out);
    static void Write(const A4PageBody& body, std::string& out);
    static void Write(const SceneBody& body, std::string& out);
    // Throws what Write throws for a number that is not finite, without writing anything,
    // so a scene whose digest is made later still fails where its digest used to be made.
    static void CheckNumbers(const SceneBody& body);
    static void Write(const std::string& text, std::string& out) { String(text, out); }
    template <class T>
    static std::string Text(const T& body) {
        std::string out;
        Write(body, out);
        return out;
    }

    // Writes one object from name/value writers: {"a":1,"b":...}.
    class Object {
      public:
        explicit Object(std::string& out) : out_(out) { out_ += '{'; }
        std::string& Name(std::string_view name);
        void End() { out_ += '}'; }

      private:
        std::string& out_;
        bool first_ = true;
    };

    template <class T, class F>
    static void Array(const std::vector<T>* items, std::string& out, F&& write) {
        if (items == nullptr) {
            out += "null";
            return;
        }
        out += '[';
        for (size_t i = 0; i < items->size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            write((*items)[i], out);
        }
        out += ']';
    }
};

}  // namespace daduz

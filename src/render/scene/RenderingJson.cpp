/*
 * Serialises scene records into the canonical JSON and hashes that text into digests. Each Write
 * for a record opens an Object, and for each field Name appends the quoted name and hands back the
 * output string, to which a value writer then appends. Names, field order and number forms are all
 * part of the hashed text, so changing one of them changes the digests. CheckNumbers walks the
 * same numbers without writing.
 */
#include "render/scene/RenderingJson.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// `sci` is to_chars' shortest scientific text: [-]d[.ddd]e±XX.
void FromScientific(std::string_view sci, int precisionLimit, std::string& out) {
    // Takes the text apart into sign, bare digits and exponent, then lays the digits out again.
    // 1234.5 arrives as "1.2345e+03", becomes digits "12345" with exponent 3, and leaves as
    // "1234.5".
    bool negative = false;
    if (!sci.empty() && sci[0] == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view expText = sci.substr(ePos + 1);
    // from_chars does not accept a leading plus; left in place, it would leave the exponent at 0.
    if (!expText.empty() && expText[0] == '+') {
        expText.remove_prefix(1);
    }
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    // One digit is kept, so that zero stays "0" for the test below.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    if (negative) {
        out += '-';
    }
    // The sign is already out, so negative zero is written "-0".
    if (digits == "0") {
        out += '0';
        return;
    }
    const int n = static_cast<int>(digits.size());
    // With the limit 17, 1e16 is written out in full and 1e17 becomes "1E+17"; with 9, 1e8 is
    // plain and 1e9 becomes "1E+09". At the small end 0.0001 is plain and 0.00001 becomes "1E-05".
    if (exponent > -5 && exponent < std::max(n, precisionLimit)) {
        if (exponent < 0) {
            // 0.0025 has digits "25" and exponent -3: two zeros follow the point, then the digits.
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else if (exponent + 1 >= n) {
            // A whole number: 1200 has digits "12" and exponent 3, so two zeros fill it up.
            out += digits;
            out.append(static_cast<size_t>(exponent + 1 - n), '0');
        } else {
            out.append(digits, 0, static_cast<size_t>(exponent + 1));
            out += '.';
            out.append(digits, static_cast<size_t>(exponent + 1), std::string::npos);
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const int mag = std::abs(exponent);
    // The exponent has at least two digits, as in "1.5E-07"; a three-digit one is written as it
    // is.
    if (mag < 10) {
        out += '0';
    }
    out += std::to_string(mag);
}

template <class T>
void CheckFinite(T value) {
    // JSON has no form for NaN or infinity. The throw comes before this number is written, but
    // `out` may already hold earlier fields.
    if (!std::isfinite(value)) {
        throw std::invalid_argument("canonical JSON cannot hold a number that is not finite");
    }
}

template <class T>
void WriteFloat(T value, int precisionLimit, std::string& out) {
    CheckFinite(value);
    char buf[48];
    // No precision is given, so to_chars picks the fewest digits that read back to the same T. The
    // longest such double has 24 characters, which is why the result's error code is not looked
    // at.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    FromScientific(std::string_view(buf, r.ptr - buf), precisionLimit, out);
}

}  // namespace

void RenderingJson::Number(double value, std::string& out) {
    WriteFloat(value, 17, out);
}

void RenderingJson::Number(float value, std::string& out) {
    // The value stays a float down to to_chars; widened to double first, 0.1f would be written
    // 0.10000000149011612.
    WriteFloat(value, 9, out);
}

void RenderingJson::Integer(int64_t value, std::string& out) {
    // The longest int64_t has 20 characters with its sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void RenderingJson::String(std::string_view text, std::string& out) {
    // The files' own escaping is exactly the canonical one.
    JsonWriter::String(text, out);
}

void RenderingJson::String(const std::optional<std::string>& text, std::string& out) {
    // Absent and empty stay distinct in the digest: null against "".
    if (text) {
        String(*text, out);
    } else {
        out += "null";
    }
}

void RenderingJson::Write(const TextStyleRow& row, std::string& out) {
    Object o(out);
    // The nested call is what keeps the order right: arguments are evaluated before the call, so
    // the name is in the output before the value writer runs.
    String(row.Id, o.Name("Id"));
    Number(row.Size, o.Name("Size"));
    String(row.Family, o.Name("Family"));
    String(row.Face, o.Name("Face"));
    o.End();
}

void RenderingJson::Write(const ScenePath& row, std::string& out) {
    Object o(out);
    String(row.ElementId, o.Name("ElementId"));
    String(row.Kind, o.Name("Kind"));
    String(row.Svg.Text(), o.Name("Svg"));
    Number(row.StrokeWidth, o.Name("StrokeWidth"));
    String(row.Color, o.Name("Color"));
    Bool(row.EvenOdd, o.Name("EvenOdd"));
    o.End();
}

void RenderingJson::Write(const GlyphRecord& row, std::string& out) {
    Object o(out);
    String(row.FontHash, o.Name("FontHash"));
    // The unsigned 32-bit fields widen to int64_t without loss.
    Integer(row.Glyph, o.Name("Glyph"));
    Integer(row.Cluster, o.Name("Cluster"));
    Number(row.X, o.Name("X"));
    Number(row.Y, o.Name("Y"));
    Number(row.AdvanceX, o.Name("AdvanceX"));
    Number(row.AdvanceY, o.Name("AdvanceY"));
    Number(row.OffsetX, o.Name("OffsetX"));
    Number(row.OffsetY, o.Name("OffsetY"));
    String(row.Script, o.Name("Script"));
    String(row.Language, o.Name("Language"));
    String(row.Features, o.Name("Features"));
    Integer(row.FaceIndex, o.Name("FaceIndex"));
    o.End();
}

void RenderingJson::Write(const VectorRect& row, std::string& out) {
    Object o(out);
    Number(row.X, o.Name("X"));
    Number(row.Y, o.Name("Y"));
    Number(row.W, o.Name("W"));
    Number(row.H, o.Name("H"));
    o.End();
}

void RenderingJson::Write(const BarcodeRecord& row, std::string& out) {
    Object o(out);
    String(row.Kind(), o.Name("Kind"));
    String(row.Payload(), o.Name("Payload"));
    Integer(row.Symbology(), o.Name("Symbology"));
    Integer(row.InputMode(), o.Name("InputMode"));
    Integer(row.Option1(), o.Name("Option1"));
    Integer(row.Option2(), o.Name("Option2"));
    Integer(row.Option3(), o.Name("Option3"));
    Integer(row.OutputOptions(), o.Name("OutputOptions"));
    Integer(row.Status(), o.Name("Status"));
    Integer(row.Rows(), o.Name("Rows"));
    Integer(row.Modules(), o.Name("Modules"));
    Number(row.EngineWidth(), o.Name("EngineWidth"));
    Number(row.EngineHeight(), o.Name("EngineHeight"));
    Number(row.ModuleMM(), o.Name("ModuleMM"));
    // The address of the list is never null, so a code without rectangles gets [] and not null.
    Array(&row.Rects(), o.Name("Rects"), [](const VectorRect& r, std::string& s) { Write(r, s); });
    String(row.Caption(), o.Name("Caption"));
    Number(row.SymbolHeight(), o.Name("SymbolHeight"));
    o.End();
}

void RenderingJson::Write(const ImageRow& row, std::string& out) {
    Object o(out);
    String(row.ElementId, o.Name("ElementId"));
    String(row.Hash, o.Name("Hash"));
    Number(row.X, o.Name("X"));
    Number(row.Y, o.Name("Y"));
    Number(row.W, o.Name("W"));
    Number(row.H, o.Name("H"));
    Number(row.Angle, o.Name("Angle"));
    Bool(row.Hidden, o.Name("Hidden"));
    o.End();
}

void RenderingJson::Write(const A4PageBody& body, std::string& out) {
    Object o(out);
    String(body.sourceScene, o.Name("sourceScene"));
    Integer(body.widthMM, o.Name("widthMM"));
    Integer(body.heightMM, o.Name("heightMM"));
    Integer(body.xMM, o.Name("xMM"));
    Integer(body.yMM, o.Name("yMM"));
    Integer(body.scale, o.Name("scale"));
    o.End();
}

void RenderingJson::Write(const SceneBody& body, std::string& out) {
    // The row type selects the Write overload, which for Order is the plain string one. Array
    // writes null for a missing list and [] for an empty one, so the two give different digests.
    auto rows = [](const auto* list, std::string& s) {
        Array(list, s, [](const auto& row, std::string& t) { Write(row, t); });
    };
    Object o(out);
    Number(body.wp, o.Name("wp"));
    Number(body.hp, o.Name("hp"));
    String(body.clipSvg, o.Name("clipSvg"));
    rows(body.TextStyles.get(), o.Name("TextStyles"));
    rows(body.Paths.get(), o.Name("Paths"));
    rows(body.Glyphs.get(), o.Name("Glyphs"));
    rows(body.Codes.get(), o.Name("Codes"));
    rows(body.Images.get(), o.Name("Images"));
    rows(body.Order.get(), o.Name("Order"));
    o.End();
}

// Has to stay in step with the Write overloads: a number added there but not here passes this
// check and throws later, when the digest is made. Missing lists are skipped because Write gives
// them as null.
void RenderingJson::CheckNumbers(const SceneBody& body) {
    // Every number Write(SceneBody) writes, in its order; the other fields are strings and
    // integers, which always have a form.
    CheckFinite(body.wp);
    CheckFinite(body.hp);
    if (body.TextStyles) {
        for (const TextStyleRow& row : *body.TextStyles) {
            CheckFinite(row.Size);
        }
    }
    if (body.Paths) {
        for (const ScenePath& row : *body.Paths) {
            CheckFinite(row.StrokeWidth);
        }
    }
    if (body.Glyphs) {
        for (const GlyphRecord& g : *body.Glyphs) {
            // Cluster, glyph and face index are integers and need no check.
            for (float v : {g.X, g.Y, g.AdvanceX, g.AdvanceY, g.OffsetX, g.OffsetY}) {
                CheckFinite(v);
            }
        }
    }
    if (body.Codes) {
        for (const BarcodeRecord& code : *body.Codes) {
            CheckFinite(code.EngineWidth());
            CheckFinite(code.EngineHeight());
            CheckFinite(code.ModuleMM());
            for (const VectorRect& r : code.Rects()) {
                for (float v : {r.X, r.Y, r.W, r.H}) {
                    CheckFinite(v);
                }
            }
            CheckFinite(code.SymbolHeight());
        }
    }
    if (body.Images) {
        for (const ImageRow& row : *body.Images) {
            for (float v : {row.X, row.Y, row.W, row.H, row.Angle}) {
                CheckFinite(v);
            }
        }
    }
}

std::string SceneBody::Digest() const {
    // Builds and hashes the whole text at each call; keeping the result is left to the caller, as
    // Scene does.
    return ValueRules::Hash(RenderingJson::Text(*this));
}

std::string A4PageBody::Digest() const {
    return ValueRules::Hash(RenderingJson::Text(*this));
}

std::string& RenderingJson::Object::Name(std::string_view name) {
    // The comma goes before each name but the first, so End needs no knowledge of which field was
    // last. The name is copied without escaping and must therefore hold no quote, backslash or
    // control character.
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
}

}  // namespace daduz

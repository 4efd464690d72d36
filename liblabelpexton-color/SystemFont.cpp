/*
 * Asks fontconfig for the installed face that best matches system-ui at a weight, slant and size,
 * then opens the chosen file with FreeType to describe or export it. Installed does the match and
 * copies out the file, index and names; InstanceJson and Sfnt both start from its answer and give
 * nothing when it finds none. InstanceJson adds the axis coordinates from Axes, while Sfnt hands
 * the opened face on to be assembled into one file.
 */
#include "SystemFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>

#include "FreeTypeTables.h"
#include "JsonText.h"
#include "SfntAssembly.h"

namespace labelpexton {

namespace {

constexpr FT_ULong kWght = FT_MAKE_TAG('w', 'g', 'h', 't');
constexpr FT_ULong kOpsz = FT_MAKE_TAG('o', 'p', 's', 'z');

// Zero, negatives, infinities and NaN are refused; 512 itself is accepted. Axes relies on this
// too, as the size it clamps has already passed through Installed.
bool ValidSize(double size) {
    return std::isfinite(size) && size > 0 && size <= 512;
}

// One FreeType library and face for one call: nothing is shared between threads.
class FreeTypeFace {
  public:
    // A failed open leaves Get() null, which callers test before using the face. In the index the
    // low 16 bits pick the face in the file and the bits above them a named instance: 0x20000 is
    // face 0 with instance 2.
    FreeTypeFace(const std::string& file, int32_t index) {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (FT_New_Face(library_, file.c_str(), index, &face_) != 0) {
            face_ = nullptr;
        }
    }
    // The face belongs to the library, so it is closed first; either may be null after a failed
    // open.
    ~FreeTypeFace() {
        if (face_) {
            FT_Done_Face(face_);
        }
        if (library_) {
            FT_Done_FreeType(library_);
        }
    }
    // A copy would release the same two handles a second time.
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Face Get() const { return face_; }
    FT_Library Library() const { return library_; }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

struct Axis {
    uint32_t Tag;
    double Value;
};

// The instance the face stands for: a named instance's coordinates, or for a variable
// font matched as a whole its weight and optical size set as the system would.
std::vector<Axis> Axes(const SystemFont::Face& found, double size) {
    FreeTypeFace face(found.File, found.Index);
    if (!face.Get() || !FT_HAS_MULTIPLE_MASTERS(face.Get())) {
        return {};
    }
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face.Get(), &mm) != 0 || mm == nullptr) {
        return {};
    }
    std::vector<FT_Fixed> coords(mm->num_axis);
    std::vector<Axis> axes;
    // The current coordinates are the starting values, so a named instance keeps its own. If they
    // cannot be read the list stays empty, and mm is still released below.
    if (FT_Get_Var_Design_Coordinates(face.Get(), mm->num_axis, coords.data()) == 0) {
        for (FT_UInt i = 0; i < mm->num_axis; ++i) {
            const FT_Var_Axis& a = mm->axis[i];
            // FreeType gives 16.16 fixed point: 26214400 / 65536 is 400.
            double value = coords[i] / 65536.0;
            const double lo = a.minimum / 65536.0, hi = a.maximum / 65536.0;
            if (found.Variable && a.tag == kWght) {
                // Held within the axis range: weight 900 on an axis from 100 to 700 gives 700.
                value = std::clamp(found.OpenTypeWeight, lo, hi);
            } else if (found.Variable && a.tag == kOpsz) {
                value = std::clamp(size, lo, hi);
            }
            axes.push_back({static_cast<uint32_t>(a.tag), value});
        }
    }
    FT_Done_MM_Var(face.Library(), mm);
    std::stable_sort(axes.begin(), axes.end(),
                     [](const Axis& a, const Axis& b) { return a.Tag < b.Tag; });
    return axes;
}

}  // namespace

// A number halfway between two classes goes to the lower one: 250 gives 200 and 850 gives 800,
// while 251 gives 300.
int32_t SystemFont::WeightClass(int32_t weight) {
    if (weight < 151) {
        return 100;
    }
    if (weight >= 851) {
        return 900;
    }
    // 151..250 → 200, 251..350 → 300, ...
    return ((weight - 151) / 100 + 2) * 100;
}

std::optional<SystemFont::Face> SystemFont::Installed(int32_t weight, bool italic, double size) {
    if (!ValidSize(size)) {
        return std::nullopt;
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("system-ui"));
    // fontconfig has a weight scale of its own, so the class is converted: 400 becomes 80 and 700
    // becomes 200. OpenTypeWeight below is converted back.
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(WeightClass(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_SIZE, size);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: the first applies the configuration's rules,
    // the second fills in what the pattern still leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The match is a separate pattern, so the request is released here whether or not a font was
    // found.
    FcPatternDestroy(pattern);
    if (!match) {
        return std::nullopt;
    }
    std::optional<Face> out;
    // The strings read from here on point into match, so they are copied into the Face before
    // match is destroyed. A missing file or index means no font; missing names are tolerated.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
        FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
        Face face;
        face.File = reinterpret_cast<const char*>(file);
        face.Index = index;
        FcChar8* text = nullptr;
        if (FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch && text) {
            face.Postscript = reinterpret_cast<const char*>(text);
        }
        if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text) {
            face.Family = reinterpret_cast<const char*>(text);
        }
        if (face.Family.empty()) {
            face.Family = face.Postscript;
        }
        FcBool variable = FcFalse;
        face.Variable =
            FcPatternGetBool(match, FC_VARIABLE, 0, &variable) == FcResultMatch && variable;
        double fcWeight = 0;
        face.OpenTypeWeight = FcPatternGetDouble(match, FC_WEIGHT, 0, &fcWeight) == FcResultMatch
                                  ? FcWeightToOpenTypeDouble(fcWeight)
                                  : WeightClass(weight);
        out = std::move(face);
    }
    FcPatternDestroy(match);
    return out;
}

std::optional<std::string> SystemFont::InstanceJson(double size, int32_t weight, bool italic) {
    const std::optional<Face> face = Installed(weight, italic, size);
    if (!face) {
        return std::nullopt;
    }
    std::string json = "{\"pointSize\":" + JsonText::Number(size) +
                       ",\"postscript\":" + JsonText::Quote(face->Postscript) +
                       ",\"family\":" + JsonText::Quote(face->Family) + ",\"axes\":[";
    bool first = true;
    for (const Axis& a : Axes(*face, size)) {
        // JSON has no way to write such a number, so one bad coordinate drops the whole
        // description.
        if (!std::isfinite(a.Value)) {
            return std::nullopt;
        }
        json += first ? "" : ",";
        // The tag is written as its 32-bit number, not as letters: wght is 2003265652.
        json +=
            "{\"tag\":" + std::to_string(a.Tag) + ",\"value\":" + JsonText::Number(a.Value) + "}";
        first = false;
    }
    json += "]}";
    return json;
}

std::optional<std::vector<uint8_t>> SystemFont::Sfnt(int32_t weight, bool italic) {
    const std::optional<Face> found = Installed(weight, italic, 13.0);
    if (!found) {
        return std::nullopt;
    }
    // Declared before tables and so destroyed after it, which keeps the face open for as long as
    // tables exists. No weight or size coordinates are set on it here.
    FreeTypeFace face(found->File, found->Index);
    if (!face.Get() || !FT_IS_SFNT(face.Get())) {
        return std::nullopt;
    }
    FreeTypeTables tables(face.Get());
    return SfntAssembly::Assemble(tables);
}

}  // namespace labelpexton

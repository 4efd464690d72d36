#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/FileBytes.h"
#include "core/base/Utf8.h"
#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "render/budget/OperationBudget.h"
#include "render/text/SystemFonts.h"
#include "render/text/TextEngine.h"

namespace daduz::test {

inline std::filesystem::path ResourcesDir() {
    return std::filesystem::path(DADUZ_BUILD_DIR) / "Resources";
}

inline std::string ReadResource(const std::string& name) {
    return FileBytes::ReadAll(ResourcesDir() / name, 64u << 20);
}

inline std::u16string U(std::string_view utf8) {
    return Utf8::ToUtf16(utf8);
}

inline JsonValue Element(std::string_view json) {
    return JsonReader::Parse(json);
}

// An engine over the shipped resources and the given installed fonts.
inline std::unique_ptr<TextEngine> MakeEngine(std::shared_ptr<FontManager> fonts) {
    return std::make_unique<TextEngine>(
        [](const std::string& name) { return ReadResource(name); },
        [](const std::string& path) {
            return FileBytes::ReadAll(std::filesystem::path(DADUZ_BUILD_DIR) / path, 1u << 20);
        },
        [fonts] { return fonts; }, [] { return std::make_unique<OperationBudget>(); });
}

// One engine per test program over the DejaVu fonts, for tests that leave its caches alone
// or do not mind what others left there.
std::shared_ptr<FontManager> DejaVuFonts();
inline TextEngine& SharedEngine() {
    static auto engine = MakeEngine(DejaVuFonts());
    return *engine;
}

// The DejaVu families as installed by Debian: Sans has bold and oblique faces, the Math
// family a single regular one.
inline std::shared_ptr<FontManager> DejaVuFonts() {
    static auto fonts = SystemFonts::FromFolders({"/usr/share/fonts/truetype/dejavu"});
    return fonts;
}

struct HbGlyph {
    uint32_t glyph;
    uint32_t cluster;
    int32_t ax, ay, dx, dy;
};

// Runs the command and returns what it printed.
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.append(buf, n);
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
    return out;
}

// HarfBuzz's own command-line shaper on the same font file, in font units.
inline std::vector<HbGlyph> HbShape(const std::filesystem::path& font, const std::string& text,
                                    const std::string& language) {
    std::string escaped;
    for (char c : text) {
        escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    const std::string out =
        Run("hb-shape '" + font.string() + "' --text='" + escaped + "' --language=" + language +
            " --direction=ltr --no-glyph-names --output-format=json");
    const JsonValue json = JsonReader::Parse(out.substr(0, out.find_last_of(']') + 1));
    std::vector<HbGlyph> glyphs;
    for (const auto& g : json.Items()) {
        glyphs.push_back({static_cast<uint32_t>(*g.Find("g")->ToInt64()),
                          static_cast<uint32_t>(*g.Find("cl")->ToInt64()),
                          static_cast<int32_t>(*g.Find("ax")->ToInt64()),
                          static_cast<int32_t>(*g.Find("ay")->ToInt64()),
                          static_cast<int32_t>(*g.Find("dx")->ToInt64()),
                          static_cast<int32_t>(*g.Find("dy")->ToInt64())});
    }
    return glyphs;
}

}  // namespace daduz::test

// Where lines end, recorded from the layout as it was when every candidate that ends where
// breaking is unsafe was shaped again from the line's start: texts whose lines end at
// unsafe breaks (kerned pairs, mixed scripts in one run, the fallback face, letter
// spacing, installed faces) at frame widths chosen on both sides of each such candidate's
// width, and every text element of the label fixtures at its own frame and narrower ones.
// Set DADUZ_UPDATE_GOLDEN=1 to record the file again after a deliberate change. The first
// recording (line-breaks-first.json, from other frame widths) is kept and checked beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/base/FileBytes.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "render/TextTestSupport.h"
#include "render/geometry/RenderNumbers.h"

namespace daduz {
namespace {

const char* kGolden = DADUZ_TEST_DATA "/text/line-breaks.json";
const char* kFirst = DADUZ_TEST_DATA "/text/line-breaks-first.json";
constexpr float kSize = 10;

struct Text {
    const char* text;
    const char* element;
};

const Text kTexts[] = {
    {"AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV", "{}"},
    {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", "{}"},
    {"Wave To Yoyo AWAY LTA Vo Ty. WAVE Tyre Yacht AVATAR F. P. Vow LT Tw.", "{}"},
    {"Wave To Yoyo AWAY LTA Vo Ty. WAVE Tyre Yacht AVATAR F. P. Vow LT Tw.",
     R"({"kerningPt":0.7})"},
    {"Молоко пастеризованное 3,2% масса нетто 930 г ГОСТ 31450-2013 ТУ УФ Гг",
     R"({"kerningPt":-0.2})"},
    {"Привет World AVAW Мир TYPO Ёлка 12:30 -> 13:45 --- 1/2 Vy.", "{}"},
    {"12:30 -> 13:45 --- 1/2 ... AV AV :) <= >= != 3x4 1st 2nd", "{}"},
    {"中文标签AVAV中文WAVE标签 カタカナ AVAW 한국어 Tv", "{}"},
    {"e\u0301AVe\u0301Ve\u0301A\u0308VAVA\u0323WAV\u0301 office fiffy", "{}"},
    {"AVAVAV WAVE TYPO Yoyo AWAY To Ty Vo LTA fi fl ffi", R"({"fontFamily":"DejaVu Sans"})"},
    {"AVAVAV WAVE TYPO Yoyo AWAY To Ty Vo LTA fi fl ffi",
     R"({"fontFamily":"DejaVu Sans","bold":true,"italic":true,"kerningPt":0.4})"},
    {"Молоко AVAV Молоко WAVE Тест ГОСТ", R"({"fontFamily":"DejaVu Serif"})"},
    // Long stretches without a safe break, Latin inside a Cyrillic run, a run of the
    // fallback face between kerned pairs, digits and signs before the first letter.
    {"AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"
     "AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"
     "AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV",
     R"({"kerningPt":0.3})"},
    {"ЖAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"
     "AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV",
     "{}"},
    {"1234567890:-:1234567890 -> 1234567890 ... AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"
     "AVAVAVAVAVAVAVAVAVAVAV",
     "{}"},
    {"AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV中AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"
     "AVAV中文AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV",
     "{}"},
    {"TYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPOWAVETYPO"
     "WAVETYPOWAVETYPOWAVE",
     R"({"fontFamily":"DejaVu Sans"})"},
};

// Widths of the text's prefixes that end at each grapheme, as shaped on their own, and as
// read from the whole text's shaping (where breaking is unsafe the two differ).
struct Prefix {
    int32_t end;
    float alone;
    float within;
};

std::vector<Prefix> Prefixes(TextEngine& engine, std::u16string_view text, const JsonValue& e) {
    const auto face = engine.Resolve(&e);
    const float spacing =
        RenderNumbers::Single(e.Find("kerningPt") ? *e.Find("kerningPt")->ToDouble() : 0.0);
    auto widths = [&](std::u16string_view part) {
        const auto glyphs = engine.Shape(part, *face, nullptr, std::nullopt, kSize);
        std::vector<std::pair<uint32_t, double>> out;  // (cluster, sum before it)
        double sum = 0;
        for (size_t k = 0; k < glyphs.size(); ++k) {
            out.emplace_back(glyphs[k].Cluster, sum);
            const bool next = k + 1 < glyphs.size() && glyphs[k + 1].Cluster != glyphs[k].Cluster;
            sum += next ? RenderNumbers::Single(double(glyphs[k].AdvanceX) + spacing)
                        : glyphs[k].AdvanceX;
        }
        out.emplace_back(static_cast<uint32_t>(part.size()), sum);
        return out;
    };
    const auto whole = widths(text);
    std::vector<Prefix> out;
    for (const TextElement& g : engine.Elements(text)) {
        const int32_t end = g.Offset + g.Length;
        const auto alone = widths(text.substr(0, static_cast<size_t>(end)));
        float within = alone.back().second;
        for (const auto& [cluster, before] : whole) {
            if (static_cast<int32_t>(cluster) >= end) {
                within = RenderNumbers::Single(before);
                break;
            }
        }
        out.push_back({end, RenderNumbers::Single(alone.back().second), within});
    }
    return out;
}

std::vector<int32_t> Ends(TextEngine& engine, std::u16string_view text, const JsonValue& e,
                          float width, float size = kSize) {
    OperationBudget budget;
    return engine
        .LayoutNow("t", text, TextEngine::kGlyphLimit, budget, &e, 0, 0, width, 10000, size)
        .LineEnds;
}

JsonValue Case(const std::string& text, const JsonValue& element, float width, float size,
               const std::vector<int32_t>& ends) {
    JsonValue c = JsonValue::MakeObject();
    c.Set("text", JsonValue::String(text));
    c.Set("element", element);
    c.Set("width", JsonValue::Number(width));
    c.Set("size", JsonValue::Number(size));
    JsonValue list = JsonValue::MakeArray();
    for (int32_t end : ends) {
        list.Push(JsonValue::Integer(end));
    }
    c.Set("ends", std::move(list));
    return c;
}

// The cases as the layout breaks them now.
JsonValue Record(TextEngine& engine) {
    JsonValue cases = JsonValue::MakeArray();
    for (const Text& t : kTexts) {
        const std::u16string text = test::U(t.text);
        const JsonValue element = test::Element(t.element);
        std::set<float> frames;
        for (const Prefix& p : Prefixes(engine, text, element)) {
            if (p.alone != p.within) {
                // Between the two readings, and exactly at the width shaped alone.
                frames.insert((p.alone + p.within) / 2);
                frames.insert(p.alone);
            }
        }
        // At most 48 of them, spread over the text.
        const std::vector<float> all(frames.begin(), frames.end());
        const size_t step = all.size() / 48 + 1;
        for (size_t k = 0; k < all.size(); k += step) {
            cases.Push(Case(t.text, element, all[k], kSize, Ends(engine, text, element, all[k])));
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(DADUZ_TEST_DATA "/labels")) {
        if (entry.path().extension() != ".qx") {
            continue;
        }
        const JsonValue label = JsonReader::Parse(FileBytes::ReadAll(entry.path(), 64u << 20));
        const JsonValue* elements = label.Find("elements");
        if (!elements || !elements->IsArray()) {
            continue;
        }
        for (const JsonValue& e : elements->Items()) {
            const JsonValue* kind = e.Find("kind");
            if (!kind || !kind->IsString() || kind->AsString() != "text") {
                continue;
            }
            const std::string& text = e.Find("text")->AsString();
            const float size = static_cast<float>(*e.Find("fontSizePt")->ToDouble());
            const float frame = static_cast<float>(*e.Find("widthMM")->ToDouble() * 72.0 / 25.4);
            for (float share : {1.0f, 0.6f, 0.35f, 0.2f}) {
                const float width = frame * share;
                cases.Push(Case(text, e, width, size, Ends(engine, test::U(text), e, width, size)));
            }
        }
    }
    return cases;
}

TEST(LineBreaksTest, LinesEndWhereTheyDidWhenEveryUnsafeCandidateWasShapedAlone) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    if (std::getenv("DADUZ_UPDATE_GOLDEN") != nullptr) {
        const std::string text = JsonWriter::Indented(Record(*engine)) + "\n";
        FILE* f = std::fopen(kGolden, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        GTEST_SKIP() << "line breaks recorded";
    }
    for (const char* file : {kGolden, kFirst}) {
        SCOPED_TRACE(file);
        const JsonValue golden = JsonReader::Parse(FileBytes::ReadAll(file, 64u << 20));
        ASSERT_GT(golden.Size(), 100u);
        size_t unsafe = 0;
        for (const JsonValue& c : golden.Items()) {
            const std::string& text = c.Find("text")->AsString();
            const float width = static_cast<float>(*c.Find("width")->ToDouble());
            const float size = static_cast<float>(*c.Find("size")->ToDouble());
            std::vector<int32_t> expected;
            for (const JsonValue& end : c.Find("ends")->Items()) {
                expected.push_back(static_cast<int32_t>(*end.ToInt64()));
            }
            unsafe += expected.size() > 1;
            EXPECT_EQ(Ends(*engine, test::U(text), *c.Find("element"), width, size), expected)
                << text << " at " << width;
        }
        EXPECT_GT(unsafe, 100u);
    }
}

// Line ends as the break loop finds them when every candidate is shaped on its own.
std::vector<int32_t> EveryCandidateAlone(TextEngine& engine, std::u16string_view text,
                                         const JsonValue& e, float width) {
    const auto face = engine.Resolve(&e);
    const float spacing =
        RenderNumbers::Single(e.Find("kerningPt") ? *e.Find("kerningPt")->ToDouble() : 0.0);
    const auto elements = engine.Elements(text);
    const auto n = static_cast<int32_t>(elements.size());
    auto units = [&](int32_t i) {
        return text.substr(static_cast<size_t>(elements[i].Offset),
                           static_cast<size_t>(elements[i].Length));
    };
    auto endOf = [&](int32_t i) { return elements[i].Offset + elements[i].Length; };
    std::vector<int32_t> ends;
    int32_t pos = 0;
    while (pos < n) {
        int32_t i = pos, lastBreak = -1;
        while (i < n) {
            const auto glyphs =
                engine.Shape(text.substr(static_cast<size_t>(elements[pos].Offset),
                                         static_cast<size_t>(endOf(i) - elements[pos].Offset)),
                             *face, nullptr, std::nullopt, kSize);
            double sum = 0;
            for (size_t k = 0; k < glyphs.size(); ++k) {
                const bool next =
                    k + 1 < glyphs.size() && glyphs[k + 1].Cluster != glyphs[k].Cluster;
                sum += next ? RenderNumbers::Single(double(glyphs[k].AdvanceX) + spacing)
                            : glyphs[k].AdvanceX;
            }
            if (RenderNumbers::Single(sum) > width) {
                if (lastBreak >= pos) {
                    i = lastBreak + 1;
                } else if (i == pos) {
                    i = pos + 1;
                }
                break;
            }
            const auto u = units(i);
            if (u == u" " ||
                std::any_of(u.begin(), u.end(), [](char16_t c) { return c > 0x2E7F; })) {
                lastBreak = i;
            }
            ++i;
        }
        ends.push_back(i < n ? elements[i].Offset : static_cast<int32_t>(text.size()));
        pos = i;
    }
    return ends;
}

TEST(LineBreaksTest, LinesEndAsIfEveryCandidateWereShapedAlone) {
    // Texts drawn from pieces that kern, join scripts, fall back to the CJK face or carry
    // marks, at widths of a few to a few dozen graphemes.
    const char* pieces[] = {"AV", "WA", "To", "Ty", "Vo", "LT", "Y", "a", "fi", " ",      " ",
                            "Ж",  "Гг", "ТУ", "中", "文", "12", ":", "-", ">",  "e\u0301"};
    auto engine = test::MakeEngine(test::DejaVuFonts());
    uint64_t state = 12345;
    auto next = [&](uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    // The last rounds only kern, so long stretches of a line hold no safe break.
    const char* kerned[] = {"AV", "WA", "VA", "AW", "TY", "YT", "Vo", "LT"};
    for (int round = 0; round < 72; ++round) {
        const bool onlyKerned = round >= 48;
        std::string text;
        const size_t length = onlyKerned ? 200 + next(300) : 20 + next(180);
        while (text.size() < length) {
            text += onlyKerned ? kerned[next(std::size(kerned))] : pieces[next(std::size(pieces))];
        }
        const JsonValue element = test::Element(round % 3 == 0   ? R"({"kerningPt":0.45})"
                                                : round % 3 == 1 ? R"({"fontFamily":"DejaVu Sans"})"
                                                                 : "{}");
        const float width = 20.0f + static_cast<float>(next(onlyKerned ? 15000 : 4000)) / 10.0f;
        const std::u16string u = test::U(text);
        EXPECT_EQ(Ends(*engine, u, element, width), EveryCandidateAlone(*engine, u, element, width))
            << text << " at " << width;
    }
}

}  // namespace
}  // namespace daduz

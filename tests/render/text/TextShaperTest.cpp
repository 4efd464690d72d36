#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json/ValueRules.h"
#include "render/TextTestSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/text/TextShaper.h"
#include "render/text/TextShaperPool.h"

namespace daduz {
namespace {

// The shaper reads the Resources folder beside the running program (the build tree here)
// and the fonts fontconfig knows.
TEST(TextShaperTest, OwnsAnEngineOverTheProgramResourcesAndInstalledFonts) {
    TextShaper shaper;
    EXPECT_EQ(shaper.Engine().RegularFace().Digest(),
              ValueRules::Hash(test::ReadResource("Inter-Regular.ttf")));
    EXPECT_EQ(shaper.Engine().FallbackFace().Face().PostScriptName(), "NotoSansCJKsc-Regular");

    const auto families = shaper.Families();
    for (const char* name : {"Inter", "DejaVu Sans", "Noto Sans CJK SC"}) {
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end()) << name;
    }
    // Installed Inter faces come first, then the shipped ones not already listed.
    const auto inter = shaper.Faces("Inter");
    EXPECT_NE(std::find(inter.begin(), inter.end(),
                        std::make_pair(std::string("Inter"), std::string("Inter-Bold"))),
              inter.end());
    EXPECT_NE(std::find(inter.begin(), inter.end(),
                        std::make_pair(std::string("Inter"), std::string("Inter-SemiBold"))),
              inter.end());
    // A bold Inter text takes the installed bold face.
    const JsonValue bold =
        test::Element(R"({"fontFamily":"Inter","fontName":"Inter-Regular","bold":true})");
    EXPECT_EQ(shaper.Engine().Resolve(&bold)->Face().PostScriptName(), "Inter-Bold");

    auto budget = TextShaper::CreateBudget();
    budget->Reserve(10);
    shaper.Dispose();
}

// Shapers of every thread share the shipped faces (the CJK face alone is 16 MiB), and texts
// laid out on them at once, each on a shaper of its own, come out as on one thread.
TEST(TextShaperTest, ShapersOfManyThreadsShareTheShippedFacesSafely) {
    const std::u16string texts[] = {u"Иванов Иван Иванович №17", u"漢字かな交じり文 4600000000001",
                                    u"Smirnova Ekaterina — 日本語"};
    const auto lay = [&](TextShaper& shaper, const std::u16string& text) {
        OperationBudget budget;
        std::string outline;
        for (const ScenePath& path :
             shaper.Engine().LayoutNow("e", text, 1000, budget, nullptr, 0, 0, 400, 60, 12).Paths) {
            outline += path.Svg.Text() + "|";
        }
        return outline;
    };
    TextShaper alone;
    std::vector<std::string> expected;
    for (const std::u16string& text : texts) expected.push_back(lay(alone, text));

    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<TextShaper>> shapers;
    for (int t = 0; t < kThreads; ++t) shapers.push_back(std::make_unique<TextShaper>());
    for (const auto& shaper : shapers) {
        EXPECT_EQ(&shaper->Engine().FallbackFace(), &alone.Engine().FallbackFace());
        EXPECT_EQ(&shaper->Engine().RegularFace(), &alone.Engine().RegularFace());
    }
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Sizes of their own, so that glyphs are loaded from the faces, not the caches.
            for (int round = 0; round < 30; ++round) {
                for (size_t k = 0; k < std::size(texts); ++k) {
                    OperationBudget budget;
                    const float size = 8.0f + float((t * 30 + round) % 40) / 4.0f;
                    const auto laid = shapers[size_t(t)]->Engine().LayoutNow("e", texts[k], 1000, budget, nullptr,
                                                                           0, 0, 400, 60, size);
                    if (laid.Paths.empty()) ++differing;
                }
                for (size_t k = 0; k < std::size(texts); ++k) {
                    if (lay(*shapers[size_t(t)], texts[k]) != expected[k]) ++differing;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0);
}

// A thread takes back the shaper it gave, not the one given last by another: a shaper's
// caches stay with the thread whose heap they were allocated in.
TEST(TextShaperTest, APoolGivesEachThreadBackItsOwnShaper) {
    TextShaperPool pool;
    const auto take = [&pool](std::optional<TextShaperPool::Lease>& held) { held.emplace(pool.Take()); };
    std::optional<TextShaperPool::Lease> a;
    std::optional<TextShaperPool::Lease> b;
    std::thread first([&] { take(a); });
    first.join();
    std::thread second([&] { take(b); });
    second.join();
    TextShaper* const mine = a->get();
    TextShaper* const theirs = b->get();
    ASSERT_NE(mine, theirs);
    a.reset();  // given back on this thread, then theirs on another
    std::thread([&] { b.reset(); }).join();
    EXPECT_EQ(pool.Idle(), 2u);
    EXPECT_EQ(pool.Take().get(), mine);
    std::thread([&] { take(b); }).join();
    EXPECT_EQ(b->get(), theirs) << "a thread without a shaper of its own takes the last given";
}

}  // namespace
}  // namespace daduz

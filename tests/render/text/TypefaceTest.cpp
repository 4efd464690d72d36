#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/TextTestSupport.h"
#include "render/text/Typeface.h"

using namespace daduz;
using daduz::test::ReadResource;

namespace {

std::shared_ptr<Typeface> Fresh(const std::string& file) {
    return Typeface::FromBytes(std::make_shared<const std::string>(ReadResource(file)), 0);
}

struct Asked {
    uint32_t glyph;
    float size;
    bool bold;
    float skew;
};

}  // namespace

// A glyph is read from the face once and each size made from that reading: what was asked
// before (other sizes, the bold or the plain form, other threads) never changes an outline.
TEST(TypefaceTest, AnOutlineIsTheSameWhateverWasAskedBeforeAndOnAnyThread) {
    for (const char* file : {"Inter-Regular.ttf", "NotoSansCJKsc-Regular.otf"}) {
        SCOPED_TRACE(file);
        const std::vector<Asked> cases = {
            {36, 9, false, 0},     {36, 9, true, 0},  {36, 12.5f, false, -0.2125f},
            {36, 12.5f, true, -0.2125f}, {0, 9, false, 0}, {400, 1e-20f, false, 0},
            {400, 1e30f, true, 0}, {3'000'000, 9, false, 0},  // past the face's glyphs: none
        };
        // Each case from a face that was asked nothing before.
        std::vector<VectorPath> alone;
        for (const Asked& a : cases) {
            alone.push_back(Fresh(file)->Outline(a.glyph, a.size, a.bold, a.skew));
        }
        EXPECT_FALSE(alone[0].IsEmpty());
        EXPECT_NE(alone[0], alone[1]) << "the bold form is a form of its own";
        EXPECT_TRUE(alone.back().IsEmpty());

        // One face asked every case, in reverse and then in order, and from eight threads.
        const std::shared_ptr<Typeface> shared = Fresh(file);
        for (size_t k = cases.size(); k-- > 0;) {
            EXPECT_EQ(shared->Outline(cases[k].glyph, cases[k].size, cases[k].bold, cases[k].skew), alone[k])
                << "case " << k << " asked after the later ones";
        }
        const std::shared_ptr<Typeface> busy = Fresh(file);
        std::vector<std::vector<VectorPath>> seen(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    for (size_t k = 0; k < cases.size(); ++k) {
                        const Asked& a = cases[(k + t) % cases.size()];
                        // Sizes no other thread asks for make each glyph from its reading again.
                        busy->Outline(a.glyph, a.size + float(t * 20 + round) / 64, a.bold, a.skew);
                        if (round == 19) {
                            seen[t].push_back(busy->Outline(a.glyph, a.size, a.bold, a.skew));
                        }
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t t = 0; t < seen.size(); ++t) {
            for (size_t k = 0; k < cases.size(); ++k) {
                EXPECT_EQ(seen[t][k], alone[(k + t) % cases.size()]) << "thread " << t << ", case " << k;
            }
        }
    }
}

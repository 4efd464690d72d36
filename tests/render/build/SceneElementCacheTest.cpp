// The element cache stays within its bounds, the least recently used entry going first.
#include "render/build/SceneElementCache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace daduz {
namespace {

std::shared_ptr<const SceneElementCache::Entry> WithPoints(size_t points) {
    auto entry = std::make_shared<SceneElementCache::Entry>();
    VectorPath path;
    path.MoveTo(0, 1);
    for (size_t i = 1; i < points; ++i) {
        path.LineTo(float(i), 1);
    }
    entry->Paths.push_back(ScenePath{"e", "rectangle", SvgPathData(path), 0, std::nullopt, false});
    return entry;
}

TEST(SceneElementCache, KeepsTheMostRecentlyUsedWithinItsBounds) {
    SceneElementCache cache;
    for (size_t i = 0; i < SceneElementCache::kEntryLimit; ++i) {
        cache.Keep("e" + std::to_string(i), WithPoints(1));
    }
    EXPECT_EQ(cache.Count(), SceneElementCache::kEntryLimit);
    ASSERT_NE(cache.Find("e0"), nullptr);  // now the most recently used
    cache.Keep("new", WithPoints(1));
    EXPECT_EQ(cache.Count(), SceneElementCache::kEntryLimit);
    EXPECT_NE(cache.Find("e0"), nullptr);
    EXPECT_EQ(cache.Find("e1"), nullptr) << "the least recently used went";
    EXPECT_NE(cache.Find("new"), nullptr);

    // Points: a large entry pushes out older ones; one past the limit is not kept at all.
    cache.Keep("large", WithPoints(SceneElementCache::kPointLimit - 100));
    EXPECT_LE(cache.Points(), SceneElementCache::kPointLimit);
    EXPECT_LT(cache.Count(), SceneElementCache::kEntryLimit);
    EXPECT_NE(cache.Find("large"), nullptr);
    cache.Keep("huge", WithPoints(SceneElementCache::kPointLimit + 1));
    EXPECT_EQ(cache.Find("huge"), nullptr);
    EXPECT_NE(cache.Find("large"), nullptr);

    // Keeping a key again replaces its entry and its weight.
    cache.Keep("large", WithPoints(3));
    EXPECT_EQ(cache.Find("large")->Paths[0].Svg.Outline()->PointCount(), 3);
    EXPECT_LT(cache.Points(), 1000u);
}

// An element of a tree copied from the one drawn is found by its shared list, under the same
// engine prefix only; a changed one, or one handed out for change, is not; nothing is found
// once its entry went.
TEST(SceneElementCache, FindsAnElementOfACopiedTreeByItsSharedList) {
    SceneElementCache cache;
    JsonValue tree = JsonReader::Parse(R"({"elements":[{"id":"a","x":1},{"id":"b","x":2}]})");
    tree.Settle();
    const JsonValue& a = std::as_const(tree).Find("elements")->Items()[0];
    cache.Keep("1\x01" "2\x01" "a-bytes", WithPoints(4), &a);

    JsonValue copy = tree;
    copy.Find("elements")->Items()[1].Set("x", JsonValue::Integer(3));
    const JsonValue& copied = std::as_const(copy).Find("elements")->Items()[0];
    EXPECT_NE(cache.FindShared(copied, "1\x01" "2\x01"), nullptr);
    EXPECT_EQ(cache.FindShared(copied, "1\x01" "3\x01"), nullptr) << "another engine state";
    EXPECT_EQ(cache.FindShared(copied, "11\x01" "2\x01"), nullptr);
    EXPECT_EQ(cache.FindShared(std::as_const(copy).Find("elements")->Items()[1], "1\x01" "2\x01"), nullptr);

    JsonValue changed = tree;
    changed.Find("elements")->Items()[0].Set("x", JsonValue::Integer(5));
    EXPECT_EQ(cache.FindShared(std::as_const(changed).Find("elements")->Items()[0], "1\x01" "2\x01"), nullptr);
    EXPECT_EQ(JsonWriter::Compact(tree), R"({"elements":[{"id":"a","x":1},{"id":"b","x":2}]})");

    // Handed out for change, an element is kept by its key only.
    JsonValue open = JsonReader::Parse(R"({"id":"c"})");
    open.Set("x", JsonValue::Integer(1));
    cache.Keep("1\x01" "2\x01" "c-bytes", WithPoints(4), &open);
    EXPECT_EQ(cache.FindShared(open, "1\x01" "2\x01"), nullptr);
    EXPECT_NE(cache.Find("1\x01" "2\x01" "c-bytes"), nullptr);

    for (size_t i = 0; i < SceneElementCache::kEntryLimit; ++i) {
        cache.Keep("other" + std::to_string(i), WithPoints(1));
    }
    EXPECT_EQ(cache.FindShared(copied, "1\x01" "2\x01"), nullptr) << "its entry went";
}

// A shape kept with its paths as placed is found for an element of its id that differs from
// the kept one in its place only, under the same engine prefix; what was put in place from it
// is kept for its element, each state replacing the last put in place, never one drawn.
TEST(SceneElementCache, FindsAShapeMovedElsewhereByItsId) {
    const auto element = [](const char* text) {
        JsonValue e = JsonReader::Parse(text);
        e.Settle();
        return e;
    };
    const auto placed = [] {
        auto entry = std::make_shared<SceneElementCache::Entry>(*WithPoints(4));
        entry->Local = std::make_shared<const std::vector<SceneElementCache::Placed>>(1);
        return entry;
    };
    SceneElementCache cache;
    const JsonValue drawn = element(R"({"id":"a","xMM":1,"yMM":2,"widthMM":3})");
    cache.Keep("1\x01" "2\x01" "a-bytes", placed(), &drawn, "a");
    const JsonValue moved = element(R"({"id":"a","xMM":5,"yMM":-2,"widthMM":3})");
    const struct {
        const char* what;
        JsonValue element;
        const char* id;
        const char* prefix;
        bool found;
    } cases[] = {
        {"moved", moved, "a", "1\x01" "2\x01", true},
        {"left where it was", drawn, "a", "1\x01" "2\x01", true},
        {"moved and made wider", element(R"({"id":"a","xMM":5,"yMM":2,"widthMM":4})"), "a", "1\x01" "2\x01", false},
        {"a member more", element(R"({"id":"a","xMM":5,"yMM":2,"widthMM":3,"hidden":true})"), "a",
         "1\x01" "2\x01", false},
        {"another engine state", moved, "a", "1\x01" "3\x01", false},
        {"another id", element(R"({"id":"b","xMM":5,"yMM":2,"widthMM":3})"), "b", "1\x01" "2\x01", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cache.FindMoved(c.element, c.id, c.prefix) != nullptr, c.found) << c.what;
    }

    // Without its paths as placed (a barcode, a large outline), an entry is not found so.
    const JsonValue code = element(R"({"id":"c","xMM":1})");
    cache.Keep("1\x01" "2\x01" "c-bytes", WithPoints(4), &code, "c");
    EXPECT_EQ(cache.FindMoved(element(R"({"id":"c","xMM":2})"), "c", "1\x01" "2\x01"), nullptr);

    ASSERT_EQ(cache.Count(), 2u);
    cache.Keep("1\x01" "2\x01", placed(), &moved, "a", false);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_NE(cache.FindShared(moved, "1\x01" "2\x01"), nullptr);
    const JsonValue again = element(R"({"id":"a","xMM":9,"yMM":-2,"widthMM":3})");
    cache.Keep("1\x01" "2\x01", placed(), &again, "a", false);
    EXPECT_EQ(cache.Count(), 3u) << "the state put in place before went";
    EXPECT_EQ(cache.FindShared(moved, "1\x01" "2\x01"), nullptr);
    EXPECT_NE(cache.FindShared(again, "1\x01" "2\x01"), nullptr);
    EXPECT_NE(cache.FindShared(drawn, "1\x01" "2\x01"), nullptr) << "the drawn one stays";
    EXPECT_NE(cache.Find("1\x01" "2\x01" "a-bytes"), nullptr);
    EXPECT_EQ(cache.Find("1\x01" "2\x01"), nullptr) << "not kept under the prefix";
    EXPECT_NE(cache.FindMoved(moved, "a", "1\x01" "2\x01"), nullptr) << "from the last state";
}

TEST(SceneElementCache, HoldsRoomForALabelsElementsTwiceOver) {
    SceneElementCache cache;
    // Within its most; never less room than before.
    cache.Hold(10);
    cache.Hold(3'000);
    cache.Hold(100);
    for (size_t i = 0; i < 6'001; ++i) {
        cache.Keep("h" + std::to_string(i), WithPoints(1));
    }
    EXPECT_EQ(cache.Count(), 6'000u);
    EXPECT_EQ(cache.Find("h0"), nullptr);
    EXPECT_NE(cache.Find("h1"), nullptr);
    cache.Hold(1'000'000);
    for (size_t i = 0; i < SceneElementCache::kMostEntries + 1; ++i) {
        cache.Keep("m" + std::to_string(i), WithPoints(1));
    }
    EXPECT_EQ(cache.Count(), SceneElementCache::kMostEntries);
}

}  // namespace
}  // namespace daduz

/*
 * Checks how dragging a section's header reorders a stack of bands, and how the section reacts. A
 * pointer height goes through Target to a place among the shown bands; LineTop and LineMargin turn
 * that place into the drop line, and MoveTo with Apply into a new order that still holds the
 * hidden bands. BandDrag also keeps the state of one press: Press, then Move, then Release or
 * Cancel. A movable Section owns such a drag, and its HeaderClick ignores the click that follows a
 * drop.
 */
#include "ui/model/layout/BandDrag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/model/layout/Section.h"

namespace daduz {
namespace {

using Band = BandDrag::Band;

// Four bands of 100 stacked from 0, the third hidden, then a hidden band at the end.
std::vector<Band> Stack() {
    return {{true, 0, 100}, {true, 100, 100}, {false, 200, 0}, {true, 200, 100}, {false, 300, 0}};
}

TEST(BandDragTest, TargetCountsShownCentresAbove) {
    const auto children = Stack();
    EXPECT_EQ(BandDrag::Shown(children), (std::vector<size_t>{0, 1, 3}));
    // The shown centres are 50, 150 and 250, and Target counts those strictly above y: 50 gives 0,
    // 50.1 gives 1. The result is a place among shown bands, not an index into the list.
    struct Case {
        double y;
        size_t index;
    } cases[] = {{-10, 0}, {50, 0}, {50.1, 1}, {149, 1}, {151, 2}, {251, 3}, {1e9, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(BandDrag::Target(children, c.y), c.index) << c.y;
    EXPECT_EQ(BandDrag::LineTop(children, 0), 0);
    EXPECT_EQ(BandDrag::LineTop(children, 2), 200);
    EXPECT_EQ(BandDrag::LineTop(children, 3), 300);  // below the last shown band
    EXPECT_EQ(BandDrag::LineTop({{false, 0, 10}}, 0), std::nullopt);
    // The line sits one unit above the place's top, 200 - 1 = 199, and stops at 0 for the first
    // place.
    EXPECT_EQ(BandDrag::LineMargin(200), (BandDrag::Margin{8, 199, 8, 0}));
    EXPECT_EQ(BandDrag::LineMargin(0), (BandDrag::Margin{8, 0, 8, 0}));
}

TEST(BandDragTest, MoveToLandsTheBand) {
    const std::vector<std::string> names{"a", "b", "hidden", "c", "tail"};
    // The index is a place as Target counts it, with the dragged band still counted, so for b at
    // place 1 both 1 and 2 leave the order alone. An index past the end acts as the last place.
    // Dropping a at 2 puts it right before c, the third shown band, and so after the hidden one.
    struct Case {
        const char* name;
        size_t band;
        int64_t index;
        std::optional<std::vector<std::string>> order;
    } cases[] = {
        {"its own place", 1, 1, std::nullopt},
        {"the place after it", 1, 2, std::nullopt},
        {"above the first", 3, 0, std::vector<std::string>{"c", "a", "b", "hidden", "tail"}},
        {"below the last shown, before hidden ones", 0, 3,
         std::vector<std::string>{"b", "hidden", "c", "a", "tail"}},
        {"past the end", 1, 9, std::vector<std::string>{"a", "hidden", "c", "b", "tail"}},
        {"just before the anchor", 0, 2, std::vector<std::string>{"b", "hidden", "a", "c", "tail"}},
        {"a hidden band", 2, 0, std::nullopt},
        {"a negative index", 0, -1, std::nullopt},
        {"no such band", 9, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto move = BandDrag::MoveTo(Stack(), c.band, c.index);
        // Stops the test on a mismatch, so that *c.order below is read only when it holds a value.
        ASSERT_EQ(move.has_value(), c.order.has_value()) << c.name;
        if (!move)
            continue;
        std::vector<std::string> order = names;
        BandDrag::Apply(order, *move);
        EXPECT_EQ(order, *c.order) << c.name;
    }
}

TEST(BandDragTest, APressBecomesADragAfterFourUnits) {
    BandDrag drag;
    EXPECT_FALSE(drag.Press(1, true, false, true, true, 0, 0));    // handled
    EXPECT_FALSE(drag.Press(1, false, true, true, true, 0, 0));    // picker
    EXPECT_FALSE(drag.Press(1, false, false, false, true, 0, 0));  // right button
    EXPECT_FALSE(drag.Press(1, false, false, true, false, 0, 0));  // not in a stack
    ASSERT_TRUE(drag.Press(1, false, false, true, true, 10, 10));
    EXPECT_FALSE(drag.Move(2, 30, 30).ShowLine);  // another pointer
    // Both axes moved 3.9, about 5.5 in a straight line, yet no drag starts: the threshold of 4 is
    // taken per axis.
    EXPECT_FALSE(drag.Move(1, 13.9, 6.1).ShowLine);
    EXPECT_FALSE(drag.Dragging());
    // A plain click: the release stays the header's.
    auto click = drag.Release(1);
    EXPECT_FALSE(click.Handled || click.Drop);
    EXPECT_FALSE(drag.Pressed());

    ASSERT_TRUE(drag.Press(1, false, false, true, true, 10, 10));
    // A move of exactly 4 is enough. Started is set for this move and is false on the next, while
    // ShowLine stays set.
    const auto started = drag.Move(1, 10, 14);
    EXPECT_TRUE(started.Started && started.ShowLine);
    const auto more = drag.Move(1, 10, 15);
    EXPECT_TRUE(!more.Started && more.ShowLine);
    EXPECT_FALSE(drag.MayClearSuppression());
    const auto drop = drag.Release(1);
    EXPECT_TRUE(drop.Handled && drop.Drop);
    EXPECT_TRUE(drag.JustDropped());
    EXPECT_FALSE(drag.Dragging());

    // Escape, a lost capture or the window's deactivation only cancel.
    ASSERT_TRUE(drag.Press(1, false, false, true, true, 0, 0));
    drag.Move(1, 0, -4);
    EXPECT_TRUE(drag.Cancel());
    // The first Cancel ended the press, so a second has nothing to cancel and a late release drops
    // nothing.
    EXPECT_FALSE(drag.Cancel());
    EXPECT_FALSE(drag.Release(1).Drop);
}

TEST(BandDragTest, SectionsToggleExceptRightAfterADrop) {
    std::vector<bool> told;
    Section section(
        true, [&](bool expanded) { told.push_back(expanded); }, true);
    EXPECT_EQ(section.Sync(), (Section::Shown{true, "chevron-down"}));
    EXPECT_TRUE(section.HeaderClick());
    EXPECT_EQ(section.Sync(), (Section::Shown{false, "chevron-right"}));

    // A drag of 4 units or more does not toggle.
    BandDrag& drag = *section.Drag();
    drag.Press(1, false, false, true, true, 0, 0);
    drag.Move(1, 0, 20);
    drag.Release(1);
    // The drop makes this click return false and leave Expanded alone. Moved then reports the
    // current state once more, so told gains a second false without any toggle.
    EXPECT_FALSE(section.HeaderClick());
    section.Moved();
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
    EXPECT_TRUE(section.HeaderClick());
    EXPECT_TRUE(section.Expanded);

    // Held closed: opening changes Expanded, the body stays hidden until it is released.
    section.Expanded = false;
    section.HeldClosed = true;
    section.HeaderClick();
    EXPECT_TRUE(section.Expanded);
    EXPECT_EQ(section.Sync(), (Section::Shown{false, "chevron-right"}));
    section.HeldClosed = false;
    EXPECT_EQ(section.Sync(), (Section::Shown{true, "chevron-down"}));

    Section plain(false, nullptr, false);
    // A section that is not movable has no drag object, so callers must check Drag for null.
    EXPECT_EQ(plain.Drag(), nullptr);
    plain.Open();
    EXPECT_TRUE(plain.Expanded);
    EXPECT_TRUE(plain.HeaderClick());
    EXPECT_EQ(Section::HandleCaption("Слои"), "Переместить раздел «Слои»");
    const UiDescriptor backing = Section::BackingDescriptor("editor.left.layers", "Слои");
    EXPECT_EQ(backing.Id(), "editor.left.layers.header.backing");
    EXPECT_EQ(backing.Name(), "Слои · фон заголовка");
    EXPECT_EQ(backing.Family(), "disclosure");
    EXPECT_EQ(backing.Role(), "header");
    ASSERT_EQ(backing.Parts()->size(), 1u);
    EXPECT_EQ(backing.Parts()->front().Name(), "Фон заголовка");
    EXPECT_EQ(*backing.Parts()->front().StatesOf("visible"), (StringArray{"normal", "hover"}));
    EXPECT_EQ(Section::BackingName("Слои"), "Слои · фон заголовка");
    EXPECT_EQ(Section::Columns(true), "*,6,24,6");
    EXPECT_EQ(Section::Spacing(false), 4);
}

}  // namespace
}  // namespace daduz

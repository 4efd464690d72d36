#include "ui/model/text/CutTextTip.h"

#include <gtest/gtest.h>

#include "ui/model/text/TruncatingText.h"

using namespace daduz;

namespace {

struct Node final : TipElement {
    explicit Node(Node* parent = nullptr, bool hitTest = true) : parent(parent), hitTest(hitTest) {}
    TipElement* Parent() const override { return parent; }
    bool HitTestVisible() const override { return hitTest; }
    bool TipsDisabled() const override { return tipsOff; }
    std::optional<std::u16string> ToolTip() const override { return tip; }
    void SetToolTip(std::optional<std::u16string> text) override {
        tip = std::move(text);
        ++writes;
    }

    Node* parent;
    bool hitTest;
    bool tipsOff = false;
    std::optional<std::u16string> tip;
    int writes = 0;
};

TEST(CutTextTip, TheHostIsTheElementThePointerHovers) {
    Node window;
    Node button(&window);
    Node grid(&button, false);
    Node text(&grid, false);
    Node plain(&window);

    EXPECT_EQ(CutTextTip::HoverHost(plain), &plain);
    // A text that lets clicks through, in a grid that does too, inside a button.
    EXPECT_EQ(CutTextTip::HoverHost(text), &button);
    grid.hitTest = true;
    EXPECT_EQ(CutTextTip::HoverHost(text), &grid);
    // Tooltips switched off anywhere on the way: no host.
    button.tipsOff = true;
    EXPECT_EQ(CutTextTip::HoverHost(text), nullptr);
    button.tipsOff = false;
    // A top level that lets clicks through leaves no element to host the tip.
    window.hitTest = false;
    EXPECT_EQ(CutTextTip::HoverHost(text), nullptr);
}

TEST(CutTextTip, NarrowingShowsTheWholeTextAndWideningTakesItBack) {
    Node window;
    Node button(&window);
    Node caption(&button, false);
    CutTextTip tip;
    const std::u16string text = u"Сохранить как шаблон";
    const auto measure = [](std::u16string_view t) { return 7.0 * static_cast<double>(t.size()); };
    const auto arrange = [&](double width, const std::optional<std::u16string>& tipText) {
        const TruncatingText::Shown shown = TruncatingText::Cut(text, width, measure);
        tip.Sync(caption, TruncatingText::Tip(shown.Cut, text, tipText));
    };

    arrange(200, std::nullopt);
    EXPECT_EQ(button.tip, std::nullopt);
    EXPECT_EQ(button.writes, 0);

    arrange(100, std::nullopt);
    EXPECT_EQ(button.tip, text);
    EXPECT_EQ(caption.tip, std::nullopt);
    arrange(90, std::nullopt);  // the same tip: nothing written again
    EXPECT_EQ(button.writes, 1);
    arrange(90, u"Шаблон этикетки");
    EXPECT_EQ(button.tip, u"Шаблон этикетки");

    arrange(200, std::nullopt);
    EXPECT_EQ(button.tip, std::nullopt);
    EXPECT_EQ(tip.Host(), nullptr);
}

TEST(CutTextTip, AForeignTooltipIsNeverOverwrittenNorTakenAway) {
    Node window;
    Node button(&window);
    Node caption(&button, false);
    CutTextTip tip;

    // Set by the application before the text was cut.
    button.tip = u"Печать выбранных этикеток";
    tip.Sync(caption, u"Печать");
    EXPECT_EQ(button.tip, u"Печать выбранных этикеток");
    EXPECT_EQ(tip.Host(), nullptr);
    tip.Sync(caption, std::nullopt);
    EXPECT_EQ(button.tip, u"Печать выбранных этикеток");

    // Also one equal to the cut text: it is not the tip's own, so it stays on release.
    button.tip = u"Печать";
    tip.Sync(caption, u"Печать");
    tip.Sync(caption, std::nullopt);
    EXPECT_EQ(button.tip, u"Печать");

    // Set by the application after the tip: the tip lets go and leaves it.
    button.tip.reset();
    tip.Sync(caption, u"Печать");
    EXPECT_EQ(button.tip, u"Печать");
    button.tip = u"Другая подсказка";
    tip.Sync(caption, u"Печать…");
    EXPECT_EQ(button.tip, u"Другая подсказка");
    tip.Release();
    EXPECT_EQ(button.tip, u"Другая подсказка");
}

TEST(CutTextTip, MovesWithTheHostAndForgetsAGoneOne) {
    Node window;
    Node first(&window);
    Node second(&window);
    Node caption(&first, false);
    CutTextTip tip;

    tip.Sync(caption, u"Длинный текст");
    EXPECT_EQ(first.tip, u"Длинный текст");
    caption.parent = &second;
    tip.Sync(caption, u"Длинный текст");
    EXPECT_EQ(first.tip, std::nullopt);
    EXPECT_EQ(second.tip, u"Длинный текст");
    EXPECT_EQ(tip.Host(), &second);

    tip.Forget();
    EXPECT_EQ(tip.Host(), nullptr);
    EXPECT_EQ(second.tip, u"Длинный текст");  // left as it was: its owner is going away
}

}  // namespace

// A token text given less room than its text needs: cut with "…" at whole lines, and its
// whole text the tip of what the pointer rests on.
#include <gtest/gtest.h>

#include <QImage>
#include <QVBoxLayout>

#include "WindowsFixture.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::Windows;

const std::string kLong =
    "Штрихкод пересекается с объектом «Плашка». Передвиньте один из них, чтобы оба читались.";

// The rows of the text's own pixels that hold ink.
std::vector<bool> InkRows(TokenText& text) {
    QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    std::vector<bool> rows(size_t(image.height()), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            rows[size_t(y)] = rows[size_t(y)] || qAlpha(image.pixel(x, y)) > 0;
    return rows;
}

TEST(TokenText, ATextGivenLessRoomEndsInAnEllipsisAtAWholeLineWithItsWholeTextAsTheTip) {
    Windows w;
    QWidget host;  // what the pointer rests on: the text itself lets the pointer through
    host.resize(160, 200);
    auto* text = new TokenText(w.styles, "Text", kLong, 12, &host);
    text->SetWrap(true);
    const int line = text->fontMetrics().lineSpacing();
    struct Case {
        const char* name;
        int height;
        bool cut;
    } cases[] = {
        {"room for every line", text->heightForWidth(160), false},
        {"room for two lines and a half", line * 2 + line / 2, true},
        {"less than one line", line / 2, true},
    };
    host.show();
    for (const Case& c : cases) {
        text->setGeometry(0, 0, 160, c.height);
        Pump();
        const std::vector<bool> rows = InkRows(*text);
        Pump();  // the tip is set after the drawing
        EXPECT_EQ(text->Cut(), c.cut) << c.name;
        EXPECT_EQ(host.toolTip().contains(QString::fromStdString("Передвиньте один")), c.cut)
            << c.name;
        if (c.cut && c.height >= line) {
            // Nothing is drawn below the last whole line: no line cut through.
            const size_t whole = size_t(c.height / line) * size_t(line);
            for (size_t y = whole; y < rows.size(); ++y)
                EXPECT_FALSE(rows[y]) << c.name << ": ink in row " << y;
        }
    }
    // A tip something else set is left alone, and its own is taken back when it fits again.
    host.setToolTip("Своя подсказка");
    text->setGeometry(0, 0, 160, line);
    Pump();
    InkRows(*text);
    Pump();
    EXPECT_EQ(host.toolTip().toStdString(), "Своя подсказка");
}

TEST(TokenText, AOneLineTextCutAtItsWidthGivesItsTipBack) {
    Windows w;
    QWidget host;
    host.resize(400, 40);
    auto* text = new TokenText(w.styles, "Text", kLong, 12, &host);
    host.show();
    text->setGeometry(0, 0, 80, 20);
    InkRows(*text);
    Pump();
    EXPECT_TRUE(text->Cut());
    EXPECT_FALSE(host.toolTip().isEmpty());
    text->setGeometry(0, 0, 4000, 20);
    InkRows(*text);
    Pump();
    EXPECT_FALSE(text->Cut());
    EXPECT_TRUE(host.toolTip().isEmpty());
}

}  // namespace
}  // namespace daduz

// The design kit's composite blocks and the window kit's table, offscreen: their parts,
// ids, sizes, token colours and the shadows drawn in the room around a card.
#include <gtest/gtest.h>

#include <QTest>

#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <map>

#include "WindowsFixture.h"
#include "ui/model/appearance/ThemePalette.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// The kit's token controls declare no meta-object of their own: found by their C++ type.
template <class T>
std::vector<T*> All(QWidget* root, bool direct = false) {
    std::vector<T*> found;
    for (QWidget* w : root->findChildren<QWidget*>(
             QString(), direct ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively))
        if (auto* t = dynamic_cast<T*>(w))
            found.push_back(t);
    return found;
}

template <class T>
std::vector<std::string> Tokens(QWidget* root) {
    std::vector<std::string> tokens;
    for (T* t : All<T>(root))
        tokens.push_back(t->Token());
    return tokens;
}

int Darkness(QRgb pixel) {
    return 255 * 3 - qRed(pixel) - qGreen(pixel) - qBlue(pixel);
}

TEST(KitBlocks, ListRowsShowTheirTextsAndTakeTheClick) {
    Windows w;
    auto* column = new QVBoxLayout(&w.owner);
    int clicks = 0;
    UButton* plain = DesignKit::ListRow(
        w.builder, "owner.rows.a", "document", "Коробка 58×40", "Изменено вчера", [&] { ++clicks; },
        false, "Grey");
    UButton* chosen = DesignKit::ListRow(
        w.builder, "owner.rows.b", "document", "Пакет", "Изменено сегодня", [] {}, true);
    column->addWidget(plain);
    column->addWidget(chosen);
    column->addStretch(1);
    Pump();
    EXPECT_EQ(plain->height(), 52);
    EXPECT_EQ(plain->width(), w.owner.width() - 2 * column->contentsMargins().left())
        << "a row stretches";
    EXPECT_FALSE(plain->Looks().DrawsCaption);
    EXPECT_EQ(plain->Descriptor().Role(), "contentRow");
    EXPECT_EQ(Tokens<TokenText>(plain), (std::vector<std::string>{"Text", "TextMuted"}));
    EXPECT_EQ(Tokens<TokenText>(chosen), (std::vector<std::string>{"SoftText", "SoftText"}));
    EXPECT_EQ(Tokens<TokenIcon>(chosen), (std::vector<std::string>{"SoftText"}));
    EXPECT_EQ(All<Dot>(plain).size(), 1);
    EXPECT_EQ(All<Dot>(chosen).size(), 0);
    EXPECT_TRUE(chosen->Selected());
    // A press on the title reaches the row under it.
    TokenText* title = All<TokenText>(plain).front();
    QTest::mouseClick(plain, Qt::LeftButton, {}, title->mapTo(plain, title->rect().center()));
    PumpUntil([&] { return clicks == 1; }, 2000);
    EXPECT_EQ(clicks, 1);
}

// The texts of a selected row read on its backing in every theme: in Gray, which has no
// tokens, the appearance paints the row blue and the texts take the row's white.
TEST(KitBlocks, ASelectedRowReadsInEveryTheme) {
    for (const char* theme : {"Light", "Dark", "Gray"}) {
        SCOPED_TRACE(theme);
        Windows w(theme);
        auto* column = new QVBoxLayout(&w.owner);
        UButton* row = DesignKit::ListRow(w.builder, "printers.list.q0", "print", "Склад", "USB, этикетки", [] {},
                                          true, "OkIcon");
        column->addWidget(row);
        column->addStretch(1);
        Pump();
        const QImage shot = row->grab().toImage();
        for (TokenText* text : All<TokenText>(row)) {
            const QRect box(text->mapTo(row, QPoint(0, 0)), text->size());
            std::map<QRgb, int> seen;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    ++seen[shot.pixel(x, y) & 0xFFFFFF];
            const QRgb backdrop = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) {
                                      return a.second < b.second;
                                  })->first;
            double best = 1;
            for (const auto& [colour, n] : seen)
                best = std::max(best, ColorContrast::Ratio(qRed(colour), qGreen(colour), qBlue(colour),
                                                           qRed(backdrop), qGreen(backdrop), qBlue(backdrop)));
            EXPECT_GE(best, 3.0) << text->Text() << " on " << QColor(backdrop).name().toStdString();
        }
    }
}

// An empty state in a room narrower than its explanation (the home window's list column)
// wraps the explanation onto whole lines: every line is inside its text's box, and the
// boxes follow each other without overlapping.
// The warning mark: an 18 × 18 circle in the theme's warning colour (Gray paints with the
// Light tokens) and a white "!" in its middle column; its corners show what lies under it.
TEST(KitBlocks, TheWarnMarkIsACircleInTheWarningColourWithAWhiteMark) {
    for (const char* theme : {"Light", "Dark", "Gray"}) {
        SCOPED_TRACE(theme);
        Windows w(theme);
        auto* column = new QVBoxLayout(&w.owner);
        auto* mark = new WarnMark(w.styles);
        column->addWidget(mark, 0, Qt::AlignTop | Qt::AlignLeft);
        column->addStretch(1);
        Pump();
        ASSERT_EQ(mark->size(), QSize(18, 18));
        const QImage shot = mark->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor warn =
            QtPaint::Token("WarnIcon", std::string(theme) == "Dark" ? "Dark" : "Light");
        const QColor white = QtPaint::Token("OnFill", "Light");
        EXPECT_EQ(QColor(shot.pixel(4, 9)).rgb(), warn.rgb());
        EXPECT_EQ(QColor(shot.pixel(13, 9)).rgb(), warn.rgb());
        EXPECT_NE(QColor(shot.pixel(0, 0)).rgb(), warn.rgb());
        int marked = 0;
        for (int y = 2; y < 16; ++y)
            for (int x = 7; x <= 10; ++x)
                marked += QColor(shot.pixel(x, y)).rgb() == white.rgb();
        EXPECT_GE(marked, 8);
    }
}

TEST(KitBlocks, AnEmptyStateInANarrowRoomWrapsItsLinesWithoutClippingThem) {
    Windows w;
    for (const int room : {320, 200, 120}) {
        QWidget holder;
        holder.resize(room, 400);
        auto* column = new QVBoxLayout(&holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(DesignKit::EmptyState(w.styles, "Нет недавних документов",
                                                "Здесь появятся этикетки, которые вы открывали.",
                                                "empty", "document"));
        holder.show();
        Pump();
        std::vector<TokenText*> texts = All<TokenText>(&holder);
        ASSERT_EQ(texts.size(), 2u);
        int below = -1;
        for (TokenText* text : texts) {
            const QRect box(text->mapTo(&holder, QPoint(0, 0)), text->size());
            EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                << room << ": " << text->Text() << " clipped";
            EXPECT_GE(box.top(), below) << room << ": " << text->Text() << " overlaps";
            EXPECT_LE(box.right(), room) << room;
            below = box.bottom();
        }
        EXPECT_GT(texts[1]->height(), texts[1]->fontMetrics().height()) << room << ": not wrapped";
    }
}

TEST(KitBlocks, FormSectionsEmptyStatesHeadingsAndFooters) {
    Windows w;
    FormSectionParts titled = DesignKit::FormSection(w.styles, "Размер");
    FormSectionParts bare = DesignKit::FormSection(w.styles, "", true);
    ASSERT_EQ(All<TokenText>(titled.Body).size(), 1);
    EXPECT_EQ(All<TokenText>(titled.Body).front()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(All<TokenBox>(titled.Section, true).size(), 1) << "a line above the body";
    EXPECT_TRUE(All<TokenText>(bare.Body).empty()) << "no title text";
    EXPECT_TRUE(All<TokenBox>(bare.Section, true).empty());
    EXPECT_EQ(titled.Rows->contentsMargins(), QMargins(20, 14, 16, 14));
    titled.Rows->Add(new QWidget);
    EXPECT_EQ(titled.Rows->count(), 2);
    delete titled.Section;
    delete bare.Section;

    QWidget* named =
        DesignKit::EmptyState(w.styles, "Нет шаблонов", "Создайте первый", "empty", "document");
    QWidget* unnamed = DesignKit::EmptyState(w.styles, "Нет шаблонов", "", "", "document");
    QWidget* state = named->findChild<QWidget*>("empty");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->maximumWidth(), 360);
    EXPECT_EQ(Tokens<TokenText>(state), (std::vector<std::string>{"Text", "TextMuted"}));
    EXPECT_EQ(All<TokenIcon>(state).front()->width(), 40);
    EXPECT_EQ(DesignKit::EmptyIconMargin(), QMargins(0, 0, 0, 6));
    for (QWidget* child : unnamed->findChildren<QWidget*>())
        EXPECT_TRUE(child->objectName().isEmpty() || child->objectName().startsWith("qt_"))
            << child->objectName().toStdString();
    // Centred in the room it is given.
    auto* column = new QVBoxLayout(&w.owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(named);
    Pump();
    const QRect placed(state->mapTo(&w.owner, QPoint(0, 0)), state->size());
    EXPECT_NEAR(placed.center().x(), w.owner.width() / 2, 2);
    EXPECT_NEAR(placed.center().y(), w.owner.height() / 2, 2);
    delete unnamed;

    TokenText* heading = DesignKit::TableHeading(w.styles, "Код");
    EXPECT_EQ(heading->Token(), "TextMuted");
    EXPECT_EQ(heading->font().pixelSize(), 12);
    delete heading;
}

TEST(KitBlocks, AFooterGivesItsButtonsOneWidthOnTheRight) {
    Windows w;
    auto* column = new QVBoxLayout(&w.owner);
    column->setContentsMargins(0, 0, 0, 0);
    UButton* cancel = w.builder.Button("owner.cancel", "Отмена", [] {});
    UButton* print = w.builder.Button("owner.print", "Напечатать этикетки", [] {});
    auto* leading = new QWidget;
    leading->setFixedSize(40, 20);
    QWidget* footer = DesignKit::Footer(leading, cancel, print);
    column->addStretch(1);
    column->addWidget(footer);
    Pump();
    Pump();
    EXPECT_EQ(footer->height(), 56);
    EXPECT_EQ(cancel->width(), print->width());
    EXPECT_GE(cancel->width(), print->sizeHint().width() - 1);
    EXPECT_EQ(print->mapTo(footer, QPoint(print->width(), 0)).x(), footer->width() - 20);
    EXPECT_EQ(print->mapTo(footer, QPoint(0, 0)).x() -
                  cancel->mapTo(footer, QPoint(cancel->width(), 0)).x(),
              8);
    EXPECT_EQ(leading->mapTo(footer, QPoint(0, 0)), QPoint(20, 18)) << "left, centred";
}

TEST(KitBlocks, DeskAndPopoverShadowsFallBelowTheirCards) {
    Windows w;
    auto* column = new QVBoxLayout(&w.owner);
    auto* sheet = new QWidget;
    sheet->setFixedSize(120, 60);
    column->addWidget(sheet);
    DeskBorder* desk = DesignKit::DaduzOnDesk(sheet, 6);
    EXPECT_EQ(column->count(), 0) << "taken out of its parent's layout";
    EXPECT_EQ(sheet->parentWidget(), desk);
    auto* inner = new QWidget;
    inner->setFixedSize(100, 40);
    TokenBox* card = DesignKit::PopoverCard(w.styles, inner);
    column->addWidget(desk, 0, Qt::AlignLeft);
    column->addWidget(card, 0, Qt::AlignLeft);
    column->addStretch(1);
    Pump();
    EXPECT_EQ(inner->geometry().topLeft(), QPoint(8 + 3 + 1, 4 + 3 + 1));
    EXPECT_EQ(card->size(), QSize(100 + 8 + 20 + 8, 40 + 4 + 24 + 8));

    struct Case {
        QWidget* widget;
        QRect box;
        QColor face;
    };
    w.owner.setAutoFillBackground(true);
    QPalette white = w.owner.palette();
    white.setColor(QPalette::Window, Qt::white);
    w.owner.setPalette(white);
    for (const Case& c : {Case{desk, desk->BoxRect(), QColor(Qt::white)},
                          Case{card, card->BoxRect(), QtPaint::Token("Field", "Light")}}) {
        const QImage image = c.widget->grab().toImage();
        const QPoint mid = c.box.center();
        EXPECT_EQ(image.pixelColor(mid).name(), c.face.name());
        const int below = Darkness(image.pixel(mid.x(), c.box.bottom() + 4));
        const int above = Darkness(image.pixel(mid.x(), c.box.top() - 3));
        EXPECT_GT(below, 8) << "a shadow under the card";
        EXPECT_GT(below, above) << "it falls downwards";
        EXPECT_LT(Darkness(image.pixel(mid.x(), image.height() - 1)), below);
    }
}

TEST(KitBlocks, AHugeDeskCardPaintsItsFaceWithoutItsShadow) {
    Windows w;
    auto* sheet = new QWidget;
    DeskBorder* desk = DesignKit::DaduzOnDesk(sheet, 6);
    desk->resize(3000, 3000);
    QImage image(desk->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    desk->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(desk->BoxRect().center()).name(), "#ffffff");
    EXPECT_EQ(qAlpha(image.pixel(desk->BoxRect().center().x(), desk->BoxRect().bottom() + 4)), 0)
        << "no shadow past the pixel limit";
    desk->resize(300, 200);
    image = QImage(desk->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    desk->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(qAlpha(image.pixel(desk->BoxRect().center().x(), desk->BoxRect().bottom() + 4)), 0);
    delete desk;

    // Sizes that are no numbers draw square corners and default text.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DeskBorder* square = DesignKit::DaduzOnDesk(new QWidget, nan);
    square->resize(100, 80);
    image = QImage(square->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    square->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(square->BoxRect().topLeft()).name(), "#ffffff") << "a square corner";
    delete square;
    TokenText text(w.styles, "Text", "x", nan);
    EXPECT_EQ(text.font().pixelSize(), 13);
    TokenText huge(w.styles, "Text", "x", 1e308);
    EXPECT_EQ(huge.font().pixelSize(), 200);
}

TEST(KitBlocks, APlainFlyoutShowsItsCardBelowTheAnchorWithNoFrame) {
    Windows w;
    UButton* anchor = w.builder.Button("owner.more", "Ещё", [] {});
    anchor->setParent(&w.owner);
    anchor->setGeometry(30, 40, 100, 28);
    anchor->show();
    auto* content = new QWidget;
    content->setFixedSize(150, 80);
    auto* flyout = new PlainFlyout(DesignKit::PopoverCard(w.styles, content), &w.owner);
    flyout->ShowAt(*anchor);
    PumpUntil([&] { return flyout->isVisible(); }, 2000);
    EXPECT_TRUE(flyout->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(flyout->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(flyout->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(flyout->pos(), anchor->mapToGlobal(QPoint(0, anchor->height())));
    EXPECT_EQ(flyout->size(), flyout->Content()->size());
    flyout->close();
    delete flyout;
}

TEST(KitBlocks, TablesHaveHeadLinesAndRowsOfTheirIds) {
    Windows w;
    UButton* text = w.builder.Button("owner.codes.open", "Открыть", [] {});
    UButton* box = WindowKit::Check(w.builder, "owner.codes.use", "Да", true, [] {});
    QWidget* table =
        WindowKit::Table(w.builder, "owner.", "codes", " 120 , * ,90", {"Код", "Товар", ""},
                         {{w.builder.Daduz("owner.codes.0.code", "0104600…"), text, box},
                          {w.builder.Daduz("owner.codes.1.code", "0104601…")},
                          {w.builder.Daduz("owner.codes.2.code", "0104602…")}});
    table->setParent(&w.owner);
    table->resize(600, 200);
    table->show();
    Pump();
    std::vector<std::string> lines;
    for (UPanel* line : All<UPanel>(table))
        lines.push_back(line->Bound().Descriptor().Id());
    EXPECT_EQ(lines, (std::vector<std::string>{"owner.codes.head.line", "owner.codes.row.0.line",
                                               "owner.codes.row.1.line"}));
    std::vector<std::string> heads;
    for (UDaduz* label : All<UDaduz>(table))
        if (label->Bound().Descriptor().Role() == "tableHeader")
            heads.push_back(label->Bound().Descriptor().Id());
    EXPECT_EQ(heads, (std::vector<std::string>{"owner.codes.head.0", "owner.codes.head.1",
                                               "owner.codes.head.2"}));
    EXPECT_EQ(text->Looks().LeadInset, 0) << "a text button lines up with its column";
    EXPECT_EQ(box->Looks().LeadInset, 12) << "a checkbox keeps its inset";
    EXPECT_EQ(text->parentWidget()->height(), 32);
    EXPECT_EQ(text->parentWidget()->mapTo(table, QPoint(0, 0)).y(), 34 + 1);
    // The trimmed widths are the columns of every row.
    EXPECT_EQ(text->mapTo(table, QPoint(0, 0)).x(), 12 + 120);

    QWidget* headless = WindowKit::Table(w.builder, "owner.", "empty", "*", {}, {});
    EXPECT_TRUE(headless->findChildren<QWidget*>().empty());
    delete headless;
    EXPECT_THROW(WindowKit::Table(w.builder, "owner.", "bad", "12,huge", {}, {}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace daduz
